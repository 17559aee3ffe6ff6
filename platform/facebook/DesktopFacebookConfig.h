#pragma once
// The desktop backend's configuration file (JSON; every member optional, see docs/services.md):
// the accounts, which one a login picks and how the login, share and graph requests answer.
// Relative paths are taken from the folder of the configuration file. A plain value.
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Record.h"

namespace Facebook {

struct DesktopFacebookConfig {
    struct Account {
        std::string id;
        std::string name;
        std::string email;        // empty: the account shares no address
        std::string pictureUrl;   // what "picture" answers in graph requests
        std::string pictureFile;  // the image "/me/picture" answers
        QOR_FIELDS(Account, id, name, email, pictureUrl, pictureFile)
    };
    struct LoginAnswer {
        std::string answer = "accept";  // "accept", "cancel" or "error"
        std::string account;            // id of the account that logs in; empty: the first one
        std::string error;              // error text of "cancel" and "error"
        QOR_FIELDS(LoginAnswer, answer, account, error)
    };
    struct ShareAnswer {
        std::string answer = "post";  // "post", "cancel" or "error"
        std::string error;
        QOR_FIELDS(ShareAnswer, answer, error)
    };
    struct GraphAnswer {
        std::string raw;    // the raw answer text
        std::string error;  // its error text (empty: none)
        QOR_FIELDS(GraphAnswer, raw, error)
    };

    std::string appId = "desktop";
    int answerDelayFrames = 1;  // frames between a request and its answer
    std::vector<Account> accounts;
    LoginAnswer login;
    ShareAnswer share;
    // Answers by graph query text (a leading "/" does not count), used in place of the ones built
    // from the accounts.
    std::map<std::string, GraphAnswer> graph;
    // App activations, events and purchases are appended here, one JSON object per line.
    std::string eventsFile = "events.jsonl";
    QOR_FIELDS(DesktopFacebookConfig, appId, answerDelayFrames, accounts, login, share, graph, eventsFile)

    // Not read from the file: where relative paths start, and why the file could not be read.
    std::string baseFolder;
    std::string loadError;

    // A missing file gives the defaults, an unreadable one the defaults with loadError set.
    static DesktopFacebookConfig Load(const std::string& path);
    std::string Resolve(const std::string& path) const;
};

}  // namespace Facebook
