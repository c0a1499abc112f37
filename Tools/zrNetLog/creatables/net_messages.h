#pragma once

#include "protocol/display_nodes.h"

// Net messages: the net message header, client guids, and the class decoders
// of the net message classes, among them the game messages whose embedded
// message travels in a stream record and is decoded from its own substream.

#include "protocol/chunk_queue.h"


// Reads the net message header and shows its lines under the node: the flag
// word, then the optional fields that the flags announce.
void decodeNetMessageHeader(DisplayNode* node, ChunkQueue& queue);

// Field kind: a node with the field's text ("<zrNetMessage>") holding the header.
void fieldNetMessageHeader(ChunkQueue& queue, DisplayNode* parent, const char* heading);

// Field kind: a client guid under a node titled with the field's text.
void fieldClientGuid(ChunkQueue& queue, DisplayNode* parent, const char* label);

// Field kind: a stream record whose content is one creatable, decoded from its
// substream into a node titled with the field's text ("Game Message: %1").
// Bytes that the creatable leaves unread raise "Substream parse incomplete".
void fieldStreamedCreatable(ChunkQueue& queue, DisplayNode* parent, const char* label);

void decodeNetMsgPagingRoom(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgGroupOwner(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgGameStateRequest(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgGameMessage(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgMembersList(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgMemberUpdate(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgInitialAgeStateSent(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgGameMessageDirected(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgRelevanceRegions(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgLoadClone(DisplayNode* node, ChunkQueue& queue);
void decodeNetMsgPlayerPage(DisplayNode* node, ChunkQueue& queue);
