#pragma once

#include "protocol/display_nodes.h"

// Class decoders of the general messages: each shows the message header in a
// "<zrMessage>" node, then the class's own fields under the object node.

#include "protocol/chunk_queue.h"


void decodeServerReplyMsg(DisplayNode* node, ChunkQueue& queue);          // zrServerReplyMsg
void decodeNotifyMsg(DisplayNode* node, ChunkQueue& queue);               // zrNotifyMsg
void decodeLinkEffectsTriggerMsg(DisplayNode* node, ChunkQueue& queue);   // zrLinkEffectsTriggerMsg
void decodeInputIfaceMgrMsg(DisplayNode* node, ChunkQueue& queue);        // zrInputIfaceMgrMsg
void decodeKIMsg(DisplayNode* node, ChunkQueue& queue);                   // zxKIMsg
