/*
 * Runs the assembler over the command line and exits with its result.
 */
#include "program_arguments.h"
#include "shader_assembler.h"

#include <iostream>

int main(int argc, char** argv) {
    return runShaderAssembler(programArguments(argc, argv), openShaderCompiler, std::cout, std::cerr);
}
