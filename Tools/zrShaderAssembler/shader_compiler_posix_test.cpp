#include "shader_assembler.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(ShaderCompilerBinding, ReportsTheMissingCompilerLibrary) {
    try {
        openShaderCompiler();
        FAIL() << "a compiler was bound";
    } catch (const zrDXShaderError& error) {
        EXPECT_EQ(error.message, "Unable to load library 'd3dcompiler_47.dll'");
    }

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runShaderAssembler({"zrShaderAssembler", "vs_X"}, openShaderCompiler, out, err), 2);
    EXPECT_EQ(err.str(), "Unable to load library 'd3dcompiler_47.dll'\n");
    EXPECT_EQ(out.str(), "");
}
