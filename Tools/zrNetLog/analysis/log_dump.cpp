/*
 * Runs a dump from the list of inputs to the finished output. dumpLogs drops the inputs and
 * directions the filter rules out, finds the pairing first if anything needs it, and then pulls
 * messages from MessageStreams, file by file or merged by stamp. Both orders hand their messages
 * to one MessageOutput, which draws progress, adds generated lines, filters, and writes or counts.
 * Write failures are thrown at once as DumpFailure, while malformed entries are kept in the
 * readings shared by a file's streams and reported after the output is finished.
 */
#include "analysis/log_dump.h"

#include "analysis/dump_pairing.h"
#include "analysis/message_stats.h"
#include "analysis/message_stream.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace {

// The writer records a failure instead of throwing, so this has to follow the calls that write.
void checkWriter(const TreeStreamWriter& writer) {
    if (writer.failed()) throw DumpFailure("Cannot write the output: " + writer.errorText().toStdString());
}

// A device may take fewer bytes than offered, so the rest is offered again: of 10 bytes, 4 may go
// in the first round and 6 in the second. Taking nothing counts as a failure, which also keeps the
// loop from spinning.
void writeAll(QIODevice& out, const QByteArray& bytes) {
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 taken = out.write(bytes.constData() + written, bytes.size() - written);
        if (taken <= 0) throw DumpFailure("Cannot write the output: " + out.errorString().toStdString());
        written += qsizetype(taken);
    }
}

// Ascending, so client-to-server (0) is read before server-to-client (1); both dump orders build
// on this.
std::vector<int> directionsOf(const MessageFilter& filter) {
    std::vector<int> directions;
    for (int direction = 0; direction < kDirectionCount; ++direction)
        if (filter.acceptsDirection(direction)) directions.push_back(direction);
    return directions;
}

// The inputs of protocols that some message could pass: the others are not read.
std::vector<DumpInput> inputsToDecode(const std::vector<DumpInput>& inputs, const MessageFilter& filter) {
    std::vector<DumpInput> decoded;
    for (const DumpInput& input : inputs)
        if (filter.acceptsProtocol(input.protocolIndex)) decoded.push_back(input);
    return decoded;
}

// The readings of each input, which keep what stopped them.
using Readings = std::vector<std::shared_ptr<LogFileReadings>>;

// A file that stopped at a malformed entry fails the run once everything
// else is written: one line per such file, in the order of the inputs.
void reportMalformedInputs(const Readings& readings) {
    std::string problems;
    // Both streams of a file share one reading, so a file yields one problem here however many
    // directions were read.
    for (const auto& reading : readings)
        if (!reading->problem.empty()) problems += (problems.empty() ? "" : "\n") + reading->problem;
    if (!problems.empty()) throw MalformedInputs(problems);
}

uint64_t totalBytesOf(const std::vector<DumpInput>& inputs) {
    uint64_t total = 0;
    for (const DumpInput& input : inputs) {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(input.path, error);
        // A size that cannot be had is left out: the total feeds the progress line and is no
        // reason to end the run.
        if (!error) total += bytes;
    }
    return total;
}

// Where every decoded message goes: through the filter to the tree writer,
// or to the statistics; and what the progress line shows.
class MessageOutput {
public:
    using BytesRead = std::function<uint64_t()>;

    // streamsPerFile is raised to at least 1 because take() divides by it, and a filter may leave
    // no direction at all. In statistics mode writer_ stays empty, which finishAfterFailure()
    // relies on.
    MessageOutput(QIODevice& out, const DumpSettings& settings, const std::vector<DumpInput>& inputs,
                  std::size_t streamsPerFile, const DumpPairing* pairing)
        : out_(out), settings_(settings), streamsPerFile_(std::max<std::size_t>(streamsPerFile, 1)),
          pairing_(pairing) {
        if (settings_.stats) {
            for (const DumpInput& input : inputs)
                for (int direction : directionsOf(settings_.filter)) stats_.addSection(input.protocolIndex, direction);
        } else {
            writer_.emplace(out_, settings_.format);
        }
        if (settings_.progress) totalBytes_ = totalBytesOf(inputs);
    }

    // bytesRead: what the streams have read of the files so far, each file
    // counted once per stream.
    void take(const DecodedMessage& message, const BytesRead& bytesRead) {
        ++messages_;
        // due() is asked first because bytesRead() may have to add up all streams. A file of 1000
        // bytes read in both directions counts 2000 bytes, and the division by 2 brings that back
        // to the scale of totalBytes_.
        if (settings_.progress && settings_.progress->due())
            settings_.progress->draw(bytesRead() / streamsPerFile_, totalBytes_, messages_);
        // The filter sees the generated lines where they are printed or where
        // it tests the pairing; the statistics take the pairing as it is.
        const bool lines = pairing_ && (settings_.transactions || settings_.filter.usesTransactions());
        // Added before the filter runs, so that a filter can match the text of the generated
        // lines.
        if (lines) pairing_->addLines(message.top, message.input, message.direction, message.ordinal);
        if (!settings_.filter.acceptsAll() &&
            !settings_.filter.accepts(*message.top, message.protocolIndex, message.direction))
            return;
        if (settings_.stats) {
            stats_.add(message, pairing_ ? pairing_->requestOutcome(*message.top, message.input, message.direction,
                                                                    message.ordinal)
                                         : std::nullopt);
            return;
        }
        // Here the lines were needed by the filter alone and must not reach the output.
        if (lines && !settings_.transactions) removeGeneratedLines(message.top);
        writer_->writeMessage(*message.top, message.protocolIndex, message.direction, message.timeStamp);
        // Checked after each message, so that a full disk stops the decoding instead of letting it
        // run to the end.
        checkWriter(*writer_);
    }

    // The progress line goes first, as the output may share its terminal. Statistics are written
    // here in one piece, since their counts are complete only now.
    void finish() {
        if (settings_.progress) settings_.progress->erase();
        if (settings_.stats) {
            writeAll(out_, settings_.format == TreeFormat::Json ? stats_.json() : stats_.text());
            return;
        }
        writer_->finish();
        checkWriter(*writer_);
    }

    // What was decoded stays well-formed.
    void finishAfterFailure() {
        // Closes the tree without checking the writer, because the failure that led here is the
        // one to report. With statistics nothing has been written and nothing is.
        if (settings_.progress) settings_.progress->erase();
        if (writer_) writer_->finish();
    }

private:
    QIODevice& out_;
    const DumpSettings& settings_;
    std::size_t streamsPerFile_;
    const DumpPairing* pairing_;
    std::optional<TreeStreamWriter> writer_;
    MessageStats stats_;
    uint64_t totalBytes_ = 0;
    uint64_t messages_ = 0;
};

void dumpInInputOrder(const std::vector<DumpInput>& inputs, const std::vector<int>& directions, const Readings& readings,
                      MessageOutput& output) {
    // Bytes of the streams already finished; the running stream's own count is added on top. With
    // two directions a file adds up to twice, as take() expects.
    uint64_t endedBytes = 0;
    for (std::size_t file = 0; file < inputs.size(); ++file) {
        for (int direction : directions) {
            MessageStream stream(inputs[file], direction, readings[file], file);
            // Captures the stream by reference, so it is good for this round of the loop only.
            const MessageOutput::BytesRead bytesRead = [&] { return endedBytes + stream.bytesRead(); };
            while (stream.next()) output.take(stream.message(), bytesRead);
            endedBytes += stream.bytesRead();
        }
    }
}

// Each stream one decoded message ahead, merged into one timeline.
void dumpInTimeOrder(const std::vector<DumpInput>& inputs, const std::vector<int>& directions, const Readings& readings,
                     MessageOutput& output) {
    std::vector<std::unique_ptr<MessageStream>> streams;
    for (std::size_t file = 0; file < inputs.size(); ++file)
        for (int direction : directions)
            streams.push_back(std::make_unique<MessageStream>(inputs[file], direction, readings[file], file));
    // Streams are numbered file by file and, within a file, by direction, which is the default
    // order that equal stamps fall back to.
    TimelineMerge merge(streams.size());
    const auto decodeNext = [&](std::size_t index) {
        if (streams[index]->next())
            merge.offer(index, streams[index]->message().timeStamp);
        else
            merge.end(index);
    };
    const MessageOutput::BytesRead bytesRead = [&] {
        uint64_t bytes = 0;
        for (const auto& stream : streams) bytes += stream->bytesRead();
        return bytes;
    };
    // All streams are primed before the first next(); otherwise an earlier message of a stream not
    // yet heard from could be missed.
    for (std::size_t index = 0; index < streams.size(); ++index) decodeNext(index);
    while (const std::optional<std::size_t> index = merge.next()) {
        output.take(streams[*index]->message(), bytesRead);
        // Only the stream whose message was just taken moves on, and only after take() is done
        // with that message.
        decodeNext(*index);
    }
}

}  // namespace

// Opens and closes each file at once; the dump opens the files again by itself.
void checkDumpInputs(const std::vector<DumpInput>& inputs) {
    for (const DumpInput& input : inputs) std::fclose(openDumpInput(input));
}

void dumpLogs(const std::vector<DumpInput>& allInputs, QIODevice& out, const DumpSettings& settings) {
    const std::vector<int> directions = directionsOf(settings.filter);
    const std::vector<DumpInput> inputs = inputsToDecode(allInputs, settings.filter);
    Readings readings;
    for (std::size_t file = 0; file < inputs.size(); ++file) readings.push_back(std::make_shared<LogFileReadings>());
    // The pairing is found ahead, by a decoding of its own, only when asked for.
    std::optional<DumpPairing> pairing;
    // Given the reduced list, the same one the streams are numbered by, so that a message's input
    // index means the same file in both. A read failure in here ends the run before the writer
    // exists.
    if (settings.transactions || settings.stats || settings.filter.usesTransactions()) pairing.emplace(inputs);
    MessageOutput output(out, settings, inputs, directions.size(), pairing ? &*pairing : nullptr);
    try {
        if (settings.timeOrder)
            dumpInTimeOrder(inputs, directions, readings, output);
        else
            dumpInInputOrder(inputs, directions, readings, output);
    } catch (const DumpFailure&) {
        output.finishAfterFailure();
        throw;
    }
    output.finish();
    // Stays outside the try block: MalformedInputs is a DumpFailure too, and caught there it would
    // finish the writer a second time.
    reportMalformedInputs(readings);
}

void dumpLogs(const std::vector<DumpInput>& inputs, QIODevice& out, TreeFormat format) {
    DumpSettings settings;
    settings.format = format;
    dumpLogs(inputs, out, settings);
}
