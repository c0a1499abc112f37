#include "protocol/message_decoders.h"

#include "protocol/auth_decoder.h"
#include "protocol/game_decoder.h"
#include "protocol/gatekeeper_decoder.h"

MessageDecoder messageDecoderFor(int protocolIndex) {
    static constexpr MessageDecoder kDecoders[] = {decodeGateKeeper, decodeAuth, decodeGame};
    if (protocolIndex < 0 || protocolIndex >= int(std::size(kDecoders))) return nullptr;
    return kDecoders[protocolIndex];
}
