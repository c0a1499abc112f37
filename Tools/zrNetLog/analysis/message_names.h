#pragma once

#include "protocol/display_nodes.h"

#include <QStringView>

#include <optional>

// The message name of a top node, as the tree shows it after the time text
// and the arrow: "Cli2GateKeeper_PingRequest", "Invalid Auth2Cli message (44)".
QStringView messageNameOf(const DisplayNode& top);
// The same of a top line's text.
QStringView messageNameOfTopText(QStringView text);

// The class name of the object a Game message's propagated buffer carries
// (the line below its type, such as "zrNetMsgLoadClone"); nothing for other
// messages, or for a buffer that ended before its type was read.
std::optional<QStringView> carriedClassNameOf(const DisplayNode& top, int protocolIndex);
// The class of the game message that object carries when it is a net message
// that carries one (its "Game Message: zrLoadAvatarMsg" line; the outermost
// where they nest); nothing otherwise.
std::optional<QStringView> carriedGameMessageNameOf(const DisplayNode& top, int protocolIndex);
