# Runs the real zrShaderAssembler (under the emulator in the Windows build) in
# a directory of its own and checks its exit codes, its output and its files.
# -DPROGRAM=... -DEMULATOR=... -DWORK_DIRECTORY=...

file(REMOVE_RECURSE ${WORK_DIRECTORY})
file(MAKE_DIRECTORY ${WORK_DIRECTORY}/ShaderSrc)

function(run_program expected_code out_var err_var)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
    WORKING_DIRECTORY ${WORK_DIRECTORY}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL expected_code)
    message(FATAL_ERROR "zrShaderAssembler ${ARGN}: exit code ${code}, expected ${expected_code}\n${out}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

function(expect_match what text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: [${text}] does not match [${pattern}]")
  endif()
endfunction()

run_program(0 out err)
expect_match("usage" "${out}" "zrShaderAssembler(\\.exe)? <file0> <file1> \\.\\.\\.\r?\n$")

# Both platforms assemble: Windows with D3DAssemble, Linux with the project's
# own assembler, which writes the same byte code.
file(WRITE ${WORK_DIRECTORY}/ShaderSrc/vs_Ok.inl "vs_1_1\ndcl_position v0\nmov oPos, v0\n")
run_program(1 out err vs_Ok.asm vs_Missing)
expect_match("progress" "${out}"
  "^Processing vs_Ok\\.asm into vs_Ok\\.h\r?\nProcessing vs_Missing into vs_Missing\\.h\r?\n$")
expect_match("missing input" "${err}"
  "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\r?\nError opening file ShaderSrc/vs_Missing\\.inl for input\r?\n%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\r?\n")
file(READ ${WORK_DIRECTORY}/vs_Ok.h header)
expect_match("header" "${header}" "static const uint8_t vs_OkCodes\\[\\] = {\n    0x01, 0x01, 0xfe, 0xff,\n")
expect_match("header end" "${header}" "    0xff, 0xff, 0x00, 0x00,\n};\n\nstatic const zrShaderDecl vs_OkDecl\\(\"ShaderSrc/vs_Ok\\.inl\", vs_Ok, sizeof\\(vs_OkCodes\\), vs_OkCodes\\);\n")
if(NOT EXISTS ${WORK_DIRECTORY}/vs_Missing.h)
  message(FATAL_ERROR "the output of a shader without input was not left behind")
endif()

run_program(0 out err vs_Ok)
expect_match("a fully successful run" "${out}" "^Processing vs_Ok into vs_Ok\\.h\r?\n$")
