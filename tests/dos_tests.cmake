# The DOS build's tests: the .COM files in Debian's DOSBox on an Xvfb display,
# against the Linux build's programs (DOSV_LINUX_BUILD).
find_program(SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(DOSBOX dosbox REQUIRED)
set(DOSV_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build the DOS one is compared with")
add_test(NAME programs_in_dosbox
  COMMAND ${CMAKE_SOURCE_DIR}/tools/with-xvfb.sh ${SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/dosbox_test.py
          ${CMAKE_BINARY_DIR} ${DOSV_LINUX_BUILD} ${CMAKE_SOURCE_DIR}/samples)
set_tests_properties(programs_in_dosbox PROPERTIES TIMEOUT 600)

# The same programs on a second PC, DOSBox-X (npm `emulators`, pinned in tests/dosbox_x/, installed by
# tools/install-deps.sh), is run by hand for now (tests/dosbox_x_test.py): its DOS/V dies too often to
# pass as a test.
