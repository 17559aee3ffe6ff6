# A game team's project: builds its code module against an installed launcher only.
cmake_minimum_required(VERSION 3.25)
project(installed_game LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(launcher REQUIRED)
launcher_add_game_module(GameCode SOURCES src/GameApp.cpp)
