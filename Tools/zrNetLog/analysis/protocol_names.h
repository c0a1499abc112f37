#pragma once

// How the headless decoder names each protocol index: on its command line,
// in the log file names it recognises (any letter case) and in what it prints.
struct DumpProtocolName {
    const char* option;    // --protocol gatekeeper
    const char* logFile;   // gatekeeper.log, compared in lower case
    const char* shown;     // GateKeeper
};
inline constexpr DumpProtocolName kDumpProtocolNames[] = {
    {"gatekeeper", "gatekeeper.log", "GateKeeper"},
    {"auth", "auth.log", "Auth"},
    {"game", "game.log", "Game"},
};

// How --direction and the statistics name a direction.
struct DumpDirectionName {
    const char* option;   // c2s
    const char* shown;    // client to server
};
inline constexpr DumpDirectionName kDumpDirectionNames[] = {
    {"c2s", "client to server"},
    {"s2c", "server to client"},
};
