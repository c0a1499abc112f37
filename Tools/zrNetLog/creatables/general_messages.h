#pragma once

// Class decoders of the general messages: each shows the message header in a
// "<zrMessage>" node, then the class's own fields under the object node.

#include "protocol/chunk_queue.h"

#include <QTreeWidgetItem>

void decodeServerReplyMsg(QTreeWidgetItem* node, ChunkQueue& queue);          // zrServerReplyMsg
void decodeNotifyMsg(QTreeWidgetItem* node, ChunkQueue& queue);               // zrNotifyMsg
void decodeLinkEffectsTriggerMsg(QTreeWidgetItem* node, ChunkQueue& queue);   // zrLinkEffectsTriggerMsg
void decodeInputIfaceMgrMsg(QTreeWidgetItem* node, ChunkQueue& queue);        // zrInputIfaceMgrMsg
void decodeKIMsg(QTreeWidgetItem* node, ChunkQueue& queue);                   // zxKIMsg
