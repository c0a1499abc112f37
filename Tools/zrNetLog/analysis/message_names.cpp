#include "analysis/message_names.h"

#include "capture/net_log_header.h"

namespace {

bool isPropagatedBuffer(QStringView name) { return name.endsWith(QLatin1String("_PropagateBuffer")); }

// The line a propagated buffer's object is decoded under: the one below its type.
const DisplayNode* carriedObjectOf(const DisplayNode& top, int protocolIndex) {
    if (protocolIndex != kGame || !isPropagatedBuffer(messageNameOf(top))) return nullptr;
    const DisplayNode* type = top.firstChild();
    if (type == nullptr || !type->text().startsWith(QLatin1String("Type: "))) return nullptr;
    return type->nextSibling();
}

}  // namespace

QStringView messageNameOf(const DisplayNode& top) { return messageNameOfTopText(top.text()); }

QStringView messageNameOfTopText(QStringView text) {
    // "<time text> <arrow> <name>": the time text holds no blank, the arrow is three characters.
    const qsizetype afterTime = text.indexOf(QLatin1Char(' '));
    if (afterTime < 0 || afterTime + 5 > text.size()) return text;
    return text.sliced(afterTime + 5);
}

std::optional<QStringView> carriedClassNameOf(const DisplayNode& top, int protocolIndex) {
    const DisplayNode* object = carriedObjectOf(top, protocolIndex);
    if (object == nullptr) return std::nullopt;
    return QStringView(object->text());
}

std::optional<QStringView> carriedGameMessageNameOf(const DisplayNode& top, int protocolIndex) {
    static const QLatin1String kGameMessage("Game Message: ");
    const DisplayNode* object = carriedObjectOf(top, protocolIndex);
    for (const DisplayNode* node = object; node != nullptr; node = nextInPreOrder(node, object))
        if (node->text().startsWith(kGameMessage)) return QStringView(node->text()).sliced(kGameMessage.size());
    return std::nullopt;
}
