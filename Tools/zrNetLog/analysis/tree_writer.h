#pragma once

#include "protocol/display_nodes.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a node shows beyond its text, as the headless decoder reports it.
struct NodeStyle {
    std::optional<QString> foreground;   // "#rrggbb", when a brush was set on column 0
    bool bold = false;
    std::optional<QString> family;       // when it differs from the tree's own font family
    bool italic = false;                 // a generated line (a pairing), not one decoded
};
NodeStyle styleOf(const DisplayNode& node);

enum class TreeFormat {
    // One line per node in pre-order, two spaces of indentation per depth; a
    // line feed inside a text is written as \n and a backslash as \\.
    Text,
    // One JSON array of the top-level nodes: {"text", "fg", "bold", "family",
    // "children"}, each member only where it applies.
    Json,
    // One JSON object per message on a line of its own: {"time", "stamp",
    // "protocol", "direction", "name", "tree"}, the tree a node as Json
    // writes it; no array around them, so that a reader can take one line at
    // a time.
    JsonLines,
};

// Writes a tree one top-level node at a time, so that a caller may free each
// message as soon as it is written; the bytes are those of writing the whole
// tree at once. Output is collected and handed to the device in large pieces.
class TreeStreamWriter {
public:
    TreeStreamWriter(QIODevice& out, TreeFormat format);
    ~TreeStreamWriter();   // hands over what is collected, without finishing
    TreeStreamWriter(const TreeStreamWriter&) = delete;
    TreeStreamWriter& operator=(const TreeStreamWriter&) = delete;

    // A message: its top node and subtree, and in JsonLines what it is
    // (protocol index, direction, the stamp of its time text as the log holds
    // it, in 100 ns units).
    void writeMessage(const DisplayNode& top, int protocolIndex, int direction, uint32_t timeStamp);
    // A top node and its subtree alone (in JsonLines, the node's object as a
    // line without the message's members).
    void writeTopNode(const DisplayNode& node);
    // Ends the output (JSON's closing bracket) and hands everything over.
    void finish();
    // True once the device has taken fewer bytes than it was given; the
    // device's error text then says why.
    bool failed() const { return failed_; }
    const QString& errorText() const { return errorText_; }

private:
    // escapedText: the node's text as JSON escapes it, when the caller has it.
    void writeSubtree(const DisplayNode& node, std::optional<std::string_view> escapedText = std::nullopt);
    void writeNodeHead(const DisplayNode& node, int depth, std::optional<std::string_view> escapedText = std::nullopt);
    void writeJsonString(QStringView text);
    // A Latin-1 text that holds nothing to escape.
    void writeJsonString(QLatin1String text);
    void writeText(QStringView text);
    void writeAsciiOrEscape(char16_t unit);
    void writeDecimal(uint64_t value, int minimumDigits = 1);
    void writeEnvelopeMiddle(int protocolIndex, int direction, uint32_t timeStamp);
    void flushAtLineEnd();
    void flush();

    // The bytes collected for the device. Every node makes several small
    // writes, so they go through a raw pointer into room that is kept
    // between pieces and grows only for a piece larger than any before.
    char* extend(std::size_t bytes) {
        if (used_ + bytes > room_.size()) grow(bytes);
        char* at = room_.data() + used_;
        used_ += bytes;
        return at;
    }
    void grow(std::size_t bytes);
    void put(char c) { *extend(1) = c; }
    void put(std::string_view text) { std::memcpy(extend(text.size()), text.data(), text.size()); }
    // A literal's size is known here, so its copy is a few moves, not a call.
    template <std::size_t N>
    void put(const char (&literal)[N]) {
        std::memcpy(extend(N - 1), literal, N - 1);
    }

    QIODevice& out_;
    TreeFormat format_;
    std::vector<char> room_;
    std::size_t used_ = 0;
    std::vector<std::pair<const DisplayNode*, const DisplayNode*>> path_;
    std::string escapedTop_;
    bool first_ = true;
    bool failed_ = false;
    QString errorText_;
};

// The whole tree at once.
void writeTree(const DisplayTree& tree, QIODevice& out, TreeFormat format);
void writeTreeText(const DisplayTree& tree, QIODevice& out);
// The node and its subtree as writeTreeText writes them, the node at depth 0.
void writeSubtreeText(const DisplayNode& node, QIODevice& out);
void writeTreeJson(const DisplayTree& tree, QIODevice& out);

// The escaped text of one line, as writeTreeText writes it.
QString escapedNodeText(const QString& text);
