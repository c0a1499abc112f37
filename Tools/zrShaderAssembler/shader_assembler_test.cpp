/*
 * Tests name handling and whole runs of runShaderAssembler, with a fake in place of the real
 * assembler. The fixture moves the process into a fresh directory, and run() passes a factory that
 * makes a FakeCompiler and counts the bindings. Tests then compare the two output streams, the
 * exit code, the sources the fake received and the files left behind. Expected headers come from
 * formatShaderHeader itself, so what is checked here is which names and bytes reach it, not the
 * layout it produces.
 */
#include "shader_assembler.h"

#include "shader_header.h"
#include "test_directory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {
const std::string kSeparator = "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\n";

std::string framed(const std::string& message) { return kSeparator + message + kSeparator; }

// Stands in for the Direct3D assembler: a source containing "bad" fails with
// a message, "silent" fails without one; anything else "assembles" to its own
// bytes, so that the header shows what the assembler was given.
class FakeCompiler final : public zrShaderCompiler {
public:
    // The list belongs to the fixture, because the run destroys the compiler before the test looks
    // at what was recorded.
    explicit FakeCompiler(std::vector<std::string>& sources) : sources_(sources) {}

    zrAssembleResult Assemble(const char* source, size_t size) override {
        const std::string text(source, size);
        // Recorded before the outcome is chosen, so failing sources appear in the list too.
        sources_.push_back(text);
        zrAssembleResult result;
        if (text.find("bad") != std::string::npos) {
            result.result = qmResultCode{0x80004005};
            result.message = "shader(2,1): error X1234: bad instruction";
        } else if (text.find("silent") != std::string::npos) {
            // The message stays unset, which makes the program print "Unspecified".
            result.result = qmResultCode{0x80004005};
        } else {
            auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
            // The shared vector is the owner, so the data pointer stays valid after this function
            // returns.
            result.code = {bytes, bytes->data(), bytes->size()};
        }
        return result;
    }

private:
    std::vector<std::string>& sources_;
};

// Each test runs in a directory of its own, as the program runs in its build directory.
class ShaderAssemblerRun : public testing::Test {
protected:
    // previous_ is initialised before the body changes directory, so it holds the place to go back
    // to.
    ShaderAssemblerRun() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory_.path());
    }
    // The body runs before the members are destroyed, so the process has left the directory by the
    // time directory_ goes.
    ~ShaderAssemblerRun() override { std::filesystem::current_path(previous_); }

    int run(std::vector<std::string> names) {
        // The program path comes first in the arguments, so run({}) still passes one.
        names.insert(names.begin(), "zrShaderAssembler");
        // Each run starts with empty streams, while sources_ and bindings_ add up over all runs of
        // a test.
        out_.str({});
        err_.str({});
        return runShaderAssembler(
            names, [this] { ++bindings_; return std::make_unique<FakeCompiler>(sources_); }, out_, err_);
    }

    // Lists the top level only, directories included, so a temporary file left beside a header
    // would show up.
    std::set<std::string> filesHere() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The source's own bytes serve as byte code, since that is what the fake returns.
    std::string header(const std::string& baseName, const std::string& source) const {
        const std::vector<uint8_t> bytes(source.begin(), source.end());
        return formatShaderHeader(baseName, "ShaderSrc/" + baseName + ".inl", bytes);
    }

    TestDirectory directory_{"shader-run"};
    std::filesystem::path previous_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::vector<std::string> sources_;
    int bindings_ = 0;
};
}  // namespace

TEST(ShaderAssembler, BaseNames) {
    // In "a.b\\vs_X" the backslash is the separator because there is no slash, and the dot before
    // it does not count. In "a\\b.c/d" the slash decides, and the dot again lies before it.
    const std::pair<const char*, const char*> cases[] = {
        {"vs_X", "vs_X"},         {"vs_X.asm", "vs_X"},       {"sub/vs_X.asm", "sub/vs_X"},
        {"sub.d/vs_X", "sub.d/vs_X"}, {"a.b\\vs_X", "a.b\\vs_X"}, {"a.b\\vs_X.inl", "a.b\\vs_X"},
        {"a\\b.c/d", "a\\b.c/d"},     {"x.tar.gz", "x.tar"},
    };
    for (const auto& [name, base] : cases)
        EXPECT_EQ(shaderBaseName(name), base) << name;
}

TEST_F(ShaderAssemblerRun, UsageLineWithoutArguments) {
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(out_.str(), "zrShaderAssembler <file0> <file1> ...\n");
    EXPECT_EQ(err_.str(), "");
    // The run ends before the factory is called.
    EXPECT_EQ(bindings_, 0);
}

TEST_F(ShaderAssemblerRun, AllInAnyCaseProcessesTheBuiltInTable) {
    for (const char* keyword : {"all", "ALL", "aLl"}) {
        SCOPED_TRACE(keyword);
        EXPECT_EQ(run({keyword, "vs_ignored"}), 1);  // no sources here, so every shader fails
        std::string expected;
        // The names have no extension, so each appears unchanged on both sides of "into".
        for (const char* name : kBuiltInShaderNames)
            expected += fmt::format("Processing {} into {}.h\n", name, name);
        EXPECT_EQ(out_.str(), expected);
        EXPECT_EQ(err_.str().find("vs_ignored"), std::string::npos);
    }
    // The ends and one entry in the middle pin the order of the table.
    EXPECT_EQ(kBuiltInShaderNames.front(), std::string("vs_WaveFixedFin6"));
    EXPECT_EQ(kBuiltInShaderNames[22], std::string("ps_WaveDecEnv"));
    EXPECT_EQ(kBuiltInShaderNames.back(), std::string("ps_GrassShader"));

    // One letter too many or too few makes the keyword an ordinary shader name.
    run({"allx"});
    EXPECT_EQ(out_.str(), "Processing allx into allx.h\n");
    run({"al"});
    EXPECT_EQ(out_.str(), "Processing al into al.h\n");
}

TEST_F(ShaderAssemblerRun, WritesTheHeaderOfEachShader) {
    directory_.write("ShaderSrc/vs_A.inl", "vs_1_1\nmov oPos, v0\n");
    directory_.write("ShaderSrc/sub/vs_X.inl", "sub source");
    directory_.write("ShaderSrc/sub.d/vs_Y.inl", "dotted directory");
    // The directories for the headers are made first; the failure test below shows that a missing
    // one is an error.
    std::filesystem::create_directories("sub");
    std::filesystem::create_directories("sub.d");

    EXPECT_EQ(run({"vs_A", "sub/vs_X.asm", "sub.d/vs_Y"}), 0);
    EXPECT_EQ(out_.str(), "Processing vs_A into vs_A.h\n"
                          "Processing sub/vs_X.asm into sub/vs_X.h\n"
                          "Processing sub.d/vs_Y into sub.d/vs_Y.h\n");
    EXPECT_EQ(err_.str(), "");
    // One compiler served all three shaders.
    EXPECT_EQ(bindings_, 1);
    EXPECT_EQ(directory_.read("vs_A.h"), header("vs_A", "vs_1_1\nmov oPos, v0\n"));
    EXPECT_EQ(directory_.read("sub/vs_X.h"), header("sub/vs_X", "sub source"));
    EXPECT_EQ(directory_.read("sub.d/vs_Y.h"), header("sub.d/vs_Y", "dotted directory"));
}

TEST_F(ShaderAssemblerRun, FramedErrorsAndWhatTheyLeaveBehind) {
    directory_.write("ShaderSrc/vs_Bad.inl", "bad");
    directory_.write("ShaderSrc/vs_Silent.inl", "silent");
    directory_.write("ShaderSrc/vs_Good.inl", "good");
    // Formatted the way the program does it, so the test does not depend on the wording for this
    // code.
    const std::string failure = fmt::format("{}", qmResultCode{0x80004005});

    // The names fail in different places: no input, no output directory, an error with a message,
    // and one without. The good shader comes last to show that the run goes on.
    EXPECT_EQ(run({"vs_Missing", "nodir/vs_Z", "vs_Bad", "vs_Silent", "vs_Good"}), 1);
    EXPECT_EQ(out_.str(), "Processing vs_Missing into vs_Missing.h\n"
                          "Processing nodir/vs_Z into nodir/vs_Z.h\n"
                          "Processing vs_Bad into vs_Bad.h\n"
                          "Processing vs_Silent into vs_Silent.h\n"
                          "Processing vs_Good into vs_Good.h\n");
    EXPECT_EQ(err_.str(),
              framed("Error opening file ShaderSrc/vs_Missing.inl for input\n") +
                  framed("Error opening file nodir/vs_Z.h for output\n") +
                  framed("Error compiling shader: " + failure + "\nshader(2,1): error X1234: bad instruction\n") +
                  framed("Error compiling shader: " + failure + "\nUnspecified\n"));

    // No failed shader leaves a header that a build could take as up to date.
    EXPECT_FALSE(directory_.exists("vs_Missing.h"));
    EXPECT_FALSE(directory_.exists("nodir"));
    EXPECT_FALSE(directory_.exists("vs_Bad.h"));
    EXPECT_FALSE(directory_.exists("vs_Silent.h"));
    EXPECT_EQ(directory_.read("vs_Good.h"), header("vs_Good", "good"));  // the failures did not stop it
    // The first two names failed on their files and never reached the assembler.
    EXPECT_EQ(sources_, (std::vector<std::string>{"bad", "silent", "good"}));
    EXPECT_EQ(filesHere(), (std::set<std::string>{"ShaderSrc", "vs_Good.h"}));
}

TEST_F(ShaderAssemblerRun, AFailedShaderTakesItsOldHeaderAway) {
    directory_.write("ShaderSrc/vs_Bad.inl", "bad");
    directory_.write("ShaderSrc/vs_Good.inl", "good");
    // All three start with an older header, so a missing one afterwards was removed by the run.
    for (const char* name : {"vs_Bad.h", "vs_Missing.h", "vs_Good.h"})
        directory_.write(name, "an older header");

    EXPECT_EQ(run({"vs_Bad", "vs_Missing", "vs_Good"}), 1);
    EXPECT_FALSE(directory_.exists("vs_Bad.h"));
    EXPECT_FALSE(directory_.exists("vs_Missing.h"));
    EXPECT_EQ(directory_.read("vs_Good.h"), header("vs_Good", "good"));
    EXPECT_EQ(filesHere(), (std::set<std::string>{"ShaderSrc", "vs_Good.h"}));
}

// A directory where the header would be can neither be replaced nor taken
// away; both are reported, and nothing is left beside it.
TEST_F(ShaderAssemblerRun, AHeaderThatCannotBeReplacedOrRemovedIsReported) {
    // "bad" fails in the assembler and "good" only when the header is to be replaced; both then
    // fail again when the header is to be removed.
    const std::pair<const char*, std::string> cases[] = {
        {"bad", kSeparator + "Error compiling shader: "},
        {"good", kSeparator + "Error replacing file vs_X.h with vs_X.h."},
    };
    // The file inside keeps the directory from being empty, and shows later that nothing in it was
    // touched.
    directory_.write("vs_X.h/inside", "kept");
    for (const auto& [source, firstReport] : cases) {
        SCOPED_TRACE(source);
        directory_.write("ShaderSrc/vs_X.inl", source);
        EXPECT_EQ(run({"vs_X"}), 1);
        const std::string reports = err_.str();
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test.
        EXPECT_EQ(reports.rfind(firstReport, 0), 0u) << reports;
        // Two separators in a row are the end of the first report and the start of the second.
        const size_t removal = reports.find(kSeparator + kSeparator + "Error removing file vs_X.h: ");
        ASSERT_NE(removal, std::string::npos) << reports;
        // The first newline after the removal message must be followed by exactly one separator,
        // so the message is one line and nothing comes after it.
        EXPECT_EQ(reports.find('\n', removal + 2 * kSeparator.size()) + 1, reports.size() - kSeparator.size())
            << reports;
        EXPECT_EQ(directory_.read("vs_X.h/inside"), "kept");
        EXPECT_EQ(filesHere(), (std::set<std::string>{"ShaderSrc", "vs_X.h"}));
    }
}

TEST_F(ShaderAssemblerRun, TheAssemblerGetsTheWholeSourceBuffer) {
    // An empty source still goes to the assembler, and here it succeeds with no byte code.
    directory_.write("ShaderSrc/vs_Empty.inl", "");
    directory_.write("ShaderSrc/vs_Lines.inl", "a\r\nb");
    EXPECT_EQ(run({"vs_Empty", "vs_Lines"}), 0);
    ASSERT_EQ(sources_.size(), 2u);
    EXPECT_EQ(sources_[0], "");
    // Text-mode reading turns CR LF into LF on Windows; the buffer keeps the
    // file's length, its last byte left zero.
    EXPECT_TRUE(sources_[1] == "a\r\nb" || sources_[1] == std::string("a\nb\0", 4)) << sources_[1];
    EXPECT_EQ(directory_.read("vs_Empty.h"), header("vs_Empty", ""));
}

TEST_F(ShaderAssemblerRun, NoAssemblerStopsTheRunBeforeAnyShader) {
    directory_.write("ShaderSrc/vs_A.inl", "good");
    for (const char* message :
         {"Unable to load library 'd3dcompiler_47.dll'", "Unable to get D3DAssemble proc in library 'd3dcompiler_47.dll'"}) {
        SCOPED_TRACE(message);
        std::ostringstream out;
        std::ostringstream err;
        // Calls the program directly, since run() always supplies a factory that succeeds.
        const int code = runShaderAssembler(
            {"zrShaderAssembler", "vs_A"},
            [&]() -> std::unique_ptr<zrShaderCompiler> { throw zrDXShaderError(message); }, out, err);
        EXPECT_EQ(code, 2);
        // Not even a "Processing" line appears, because binding comes before the first shader.
        EXPECT_EQ(out.str(), "");
        // The message stands without separators, unlike the report of a failed shader.
        EXPECT_EQ(err.str(), std::string(message) + "\n");
        EXPECT_FALSE(directory_.exists("vs_A.h"));
    }
}
