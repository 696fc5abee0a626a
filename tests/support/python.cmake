# The Python the test drivers run on, with this folder on its path: the drivers
# import their shared helpers (checks, catalogue, browser) from here.
find_program(SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(test_python ${CMAKE_COMMAND} -E env PYTHONPATH=${CMAKE_CURRENT_LIST_DIR} ${SYSTEM_PYTHON})
