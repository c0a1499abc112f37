#pragma once

// Net messages: the net message header, client guids, and the class decoders
// of the net message classes, among them the game messages whose embedded
// message travels in a stream record and is decoded from its own substream.

#include "protocol/chunk_queue.h"

#include <QTreeWidgetItem>

// Reads the net message header and shows its lines under the node: the flag
// word, then the optional fields that the flags announce.
void decodeNetMessageHeader(QTreeWidgetItem* node, ChunkQueue& queue);

// Field kind: a node with the field's text ("<zrNetMessage>") holding the header.
void fieldNetMessageHeader(ChunkQueue& queue, QTreeWidgetItem* parent, const char* heading);

// Field kind: a client guid under a node titled with the field's text.
void fieldClientGuid(ChunkQueue& queue, QTreeWidgetItem* parent, const char* label);

// Field kind: a stream record whose content is one creatable, decoded from its
// substream into a node titled with the field's text ("Game Message: %1").
// Bytes that the creatable leaves unread raise "Substream parse incomplete".
void fieldStreamedCreatable(ChunkQueue& queue, QTreeWidgetItem* parent, const char* label);

void decodeNetMsgPagingRoom(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgGroupOwner(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgGameStateRequest(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgGameMessage(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgMembersList(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgMemberUpdate(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgInitialAgeStateSent(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgGameMessageDirected(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgRelevanceRegions(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgLoadClone(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeNetMsgPlayerPage(QTreeWidgetItem* node, ChunkQueue& queue);
