#pragma once

#include "protocol/display_nodes.h"

#include "protocol/chunk_queue.h"
#include "protocol/message_table.h"

#include <QString>

// The message decoder of the Auth protocol (protocol index 1): logins, players,
// the vault, ages, scores and the server's capabilities.
bool decodeAuth(DisplayTree* tree, const QString& timeText, int direction, ChunkQueue& queue);

// The Auth message tables that decodeAuth is driven by.
const ProtocolSpec& authProtocol();
