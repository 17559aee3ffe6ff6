// launchercore is made of the object libraries of libbase/, PierCommerceOverSea/, FacebookSDK/,
// libresdk/ and Launch/ (cmake/Layers.cmake); this file only gives the target a source of its own.
