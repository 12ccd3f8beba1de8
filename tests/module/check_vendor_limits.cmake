# Configures the project in scratch folders with vendor texts at and just
# beyond their limits: the URL holds at most 255 bytes, the e-mail 127.
# Run with -DSOURCE_DIR=... -DWORK_DIR=...
string(REPEAT "u" 255 url255)
string(REPEAT "u" 256 url256)
string(REPEAT "e" 127 email127)
string(REPEAT "e" 128 email128)
# Two bytes per character: 64 characters are 128 bytes.
string(REPEAT "é" 64 email128utf8)

set(failures "")
function(try_configure_case name expect_ok expect_text)
  set(dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir}
      -DPHASECURL_BUILD_TESTS=OFF -DPHASECURL_BUILD_BENCH=OFF -DPHASECURL_BUILD_TOOLS=OFF
      ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE ${dir})
  if(expect_ok AND NOT rc EQUAL 0)
    message(SEND_ERROR "${name}: configuring failed:\n${err}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(SEND_ERROR "${name}: configuring succeeded, expected it to fail")
  elseif(NOT expect_ok AND NOT err MATCHES "${expect_text}")
    message(SEND_ERROR "${name}: the message does not say '${expect_text}':\n${err}")
  else()
    message(STATUS "${name}: ok")
  endif()
endfunction()

try_configure_case(at_limits TRUE "" "-DPHASECURL_VENDOR_URL=${url255}" "-DPHASECURL_VENDOR_EMAIL=${email127}")
try_configure_case(url_256 FALSE "PHASECURL_VENDOR_URL is 256 bytes long" "-DPHASECURL_VENDOR_URL=${url256}")
try_configure_case(email_128 FALSE "PHASECURL_VENDOR_EMAIL is 128 bytes long" "-DPHASECURL_VENDOR_EMAIL=${email128}")
try_configure_case(email_128_utf8 FALSE "PHASECURL_VENDOR_EMAIL is 128 bytes long"
                   "-DPHASECURL_VENDOR_EMAIL=${email128utf8}")
