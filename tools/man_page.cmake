# Writes a manual page from a program's help text.
#   cmake -DPROGRAM=build/tarv -DHELP_ARG=--help -DNAME=tarv
#         -DSUMMARY="..." -DOUT=tarv.1 -P man_page.cmake
# The help text becomes the page's description, kept as it is laid out.
execute_process(COMMAND ${PROGRAM} ${HELP_ARG} OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${HELP_ARG} failed: ${status}")
endif()
# roff: a backslash is written \e, a hyphen \-, and a line may not start
# with a control character.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" upper)
file(WRITE ${OUT}
  ".TH ${upper} 1 \"\" \"${NAME}\" \"User Commands\"\n"
  ".SH NAME\n${NAME} \\- ${SUMMARY}\n"
  ".SH DESCRIPTION\n.nf\n${help}.fi\n"
  ".SH SEE ALSO\n"
  "The documentation in share/doc/tarv: running-games.md, command-line.md,\n"
  "assembler.md, commands.md.\n")
