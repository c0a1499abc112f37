# Runs the real zrShaderAssembler (under the emulator in the Windows build) in
# a directory of its own and checks its exit codes, its output and its files.
# -DPROGRAM=... -DEMULATOR=... -DWORK_DIRECTORY=...

# A directory nothing can be created in, even by root (who passes over the
# permission bits, but not over the immutable attribute).
function(unlock_directory dir)
  if(EXISTS ${dir})
    execute_process(COMMAND chattr -i ${dir} OUTPUT_QUIET ERROR_QUIET)
    file(CHMOD ${dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
endfunction()

function(can_create_in dir result_var)
  execute_process(COMMAND touch ${dir}/probe RESULT_VARIABLE touched OUTPUT_QUIET ERROR_QUIET)
  if(touched EQUAL 0)
    file(REMOVE ${dir}/probe)
    set(${result_var} TRUE PARENT_SCOPE)
  else()
    set(${result_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(lock_directory dir)
  file(CHMOD ${dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE)
  can_create_in(${dir} writable)
  if(writable)
    execute_process(COMMAND chattr +i ${dir} OUTPUT_QUIET ERROR_QUIET)
    can_create_in(${dir} writable)
  endif()
  if(writable)
    unlock_directory(${dir})
    message(FATAL_ERROR "cannot make ${dir} unwritable here (neither the permission bits nor chattr +i hold)")
  endif()
endfunction()

# A run stopped while the directory was locked left it so.
unlock_directory(${WORK_DIRECTORY}/locked)
file(REMOVE_RECURSE ${WORK_DIRECTORY})
file(MAKE_DIRECTORY ${WORK_DIRECTORY}/ShaderSrc)

macro(start_program)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
    WORKING_DIRECTORY ${WORK_DIRECTORY}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
endmacro()

function(run_program expected_code out_var err_var)
  start_program(${ARGN})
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
if(EXISTS ${WORK_DIRECTORY}/vs_Missing.h)
  message(FATAL_ERROR "a shader without input left a header behind")
endif()

run_program(0 out err vs_Ok)
expect_match("a fully successful run" "${out}" "^Processing vs_Ok into vs_Ok\\.h\r?\n$")

# In a build: a header is replaced only by a shader that assembled, a failed
# shader leaves no header (an old one goes, or the next build would take it as
# up to date), a header whose bytes stay the same keeps its time stamp, and no
# temporary file stays behind. Before each run an existing header is given an
# old time stamp, so that "kept" and "written" tell apart.
set(old_stamp 1000000000)
set(source_a "vs_1_1\ndcl_position v0\nmov oPos, v0\n")
set(source_b "vs_1_1\ndcl_position v0\nadd oPos, v0, v0\n")
set(source_bad "vs_1_1\nbogus oPos, v0\n")
set(separator "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\r?\n")
set(compile_error "^${separator}Error compiling shader: [^\n]+\n.*${separator}$")
set(missing_error "^${separator}Error opening file ShaderSrc/vs_Seq\\.inl for input\r?\n${separator}$")
# The instruction after the declaration tells the two shaders apart.
set(header_a "\n    0x00, 0x00, 0x0f, 0x90,\n    0x01, 0x00, 0x00, 0x00,\n")
set(header_b "\n    0x00, 0x00, 0x0f, 0x90,\n    0x02, 0x00, 0x00, 0x00,\n")

# Rows, run in order on one shader: name | source | exit code | header | standard error.
set(build_cases
  "first success|source_a|0|written:header_a|^$"
  "fail after success|source_bad|1|absent|compile_error"
  "success after fail|source_a|0|written:header_a|^$"
  "unchanged source twice|source_a|0|kept:header_a|^$"
  "changed source|source_b|0|written:header_b|^$"
  "unchanged again|source_b|0|kept:header_b|^$"
  "missing source|<none>|1|absent|missing_error"
  "source back|source_b|0|written:header_b|^$"
)

function(expect_no_temporary_files what)
  file(GLOB_RECURSE leftovers LIST_DIRECTORIES false RELATIVE ${WORK_DIRECTORY} ${WORK_DIRECTORY}/*.tmp)
  if(leftovers)
    message(FATAL_ERROR "${what}: temporary files left behind: ${leftovers}")
  endif()
endfunction()

set(header ${WORK_DIRECTORY}/vs_Seq.h)
foreach(row IN LISTS build_cases)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 case)
  list(GET row 1 source)
  list(GET row 2 code)
  list(GET row 3 expected_header)
  list(GET row 4 expected_err)
  if(DEFINED ${expected_err})
    set(expected_err "${${expected_err}}")
  endif()

  if(source STREQUAL "<none>")
    file(REMOVE ${WORK_DIRECTORY}/ShaderSrc/vs_Seq.inl)
  else()
    file(WRITE ${WORK_DIRECTORY}/ShaderSrc/vs_Seq.inl "${${source}}")
  endif()
  if(EXISTS ${header})
    execute_process(COMMAND touch -d @${old_stamp} ${header} RESULT_VARIABLE touched)
    if(NOT touched EQUAL 0)
      message(FATAL_ERROR "cannot set the time stamp of ${header}")
    endif()
  endif()

  run_program(${code} out err vs_Seq)
  expect_match("${case}: progress" "${out}" "^Processing vs_Seq into vs_Seq\\.h\r?\n$")
  expect_match("${case}: standard error" "${err}" "${expected_err}")
  expect_no_temporary_files("${case}")

  if(expected_header STREQUAL "absent")
    if(EXISTS ${header})
      message(FATAL_ERROR "${case}: vs_Seq.h is still there")
    endif()
  else()
    string(REPLACE ":" ";" expected_header "${expected_header}")
    list(GET expected_header 0 state)
    list(GET expected_header 1 bytes)
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "${case}: no vs_Seq.h")
    endif()
    file(READ ${header} text)
    expect_match("${case}: header" "${text}" "${${bytes}}")
    file(TIMESTAMP ${header} stamp "%s" UTC)
    if(state STREQUAL "kept" AND NOT stamp STREQUAL old_stamp)
      message(FATAL_ERROR "${case}: vs_Seq.h was written again (time stamp ${stamp})")
    elseif(state STREQUAL "written" AND stamp STREQUAL old_stamp)
      message(FATAL_ERROR "${case}: vs_Seq.h was not written")
    endif()
  endif()
endforeach()

# Nothing may fail while the directory is locked: a locked directory left in
# the build tree could not be deleted.
set(locked ${WORK_DIRECTORY}/locked)
file(MAKE_DIRECTORY ${locked} ${WORK_DIRECTORY}/ShaderSrc/locked)
file(WRITE ${WORK_DIRECTORY}/ShaderSrc/locked/vs_Locked.inl "${source_a}")
file(WRITE ${locked}/vs_Locked.h "an older header")
lock_directory(${locked})
start_program(locked/vs_Locked)
file(GLOB locked_files RELATIVE ${locked} ${locked}/*)
unlock_directory(${locked})

if(NOT code STREQUAL "1")
  message(FATAL_ERROR "unwritable directory: exit code ${code}, expected 1\n${out}\n${err}")
endif()
expect_match("unwritable directory" "${err}"
  "^${separator}Error opening file locked/vs_Locked\\.h for output\r?\n${separator}${separator}Error removing file locked/vs_Locked\\.h: [^\r\n]+\r?\n${separator}$")
if(NOT locked_files STREQUAL "vs_Locked.h")
  message(FATAL_ERROR "unwritable directory: it holds [${locked_files}] afterwards")
endif()
expect_no_temporary_files("unwritable directory")
