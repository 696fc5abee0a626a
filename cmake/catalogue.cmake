# The catalogue (catalogue.json): the programs, their views and options, the
# kinds of screen file and the shortcuts. Read here into the lists the build
# makes its executables, fuzz targets, packages and test tables from, and made
# into a C++ header for the tests (catalogue.h in the build's generated/).
#   dosv_programs                  the programs' names, in the catalogue's order
#   dosv_program_<NAME>            its header and main routine
#   dosv_program_<NAME>_man        its man page
#   dosv_program_sources           every program's own source files
#   dosv_views                     "PROGRAM OPTION KIND" for each view
#   dosv_converters                "PROGRAM KIND TO" for each converter
#   dosv_kinds                     the kinds' extensions; dosv_kind_<EXT>_screen, _mime, _comment, _view
#                                  (the option of its own view: what a desktop entry or a gallery runs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/catalogue.json)
file(READ ${PROJECT_SOURCE_DIR}/catalogue.json dosv_catalogue)

set(dosv_programs "")
set(dosv_program_sources "")
set(dosv_views "")
set(dosv_converters "")
set(dosv_kinds "")
set(catalogue_kinds_cpp "")
set(catalogue_views_cpp "")
set(catalogue_converters_cpp "")
set(catalogue_programs_cpp "")
set(catalogue_headers_cpp "")
set(catalogue_checks_cpp "")

string(JSON kind_count LENGTH "${dosv_catalogue}" kinds)
math(EXPR last "${kind_count} - 1")
foreach(k RANGE ${last})
  string(JSON ext GET "${dosv_catalogue}" kinds ${k} extension)
  string(JSON screen GET "${dosv_catalogue}" kinds ${k} screen)
  string(JSON layout GET "${dosv_catalogue}" kinds ${k} layout)
  string(JSON file_bytes GET "${dosv_catalogue}" kinds ${k} file_bytes)
  string(JSON row_bytes GET "${dosv_catalogue}" kinds ${k} row_bytes)
  string(JSON gap_bytes GET "${dosv_catalogue}" kinds ${k} gap_bytes)
  string(JSON mime GET "${dosv_catalogue}" kinds ${k} mime)
  string(JSON comment GET "${dosv_catalogue}" kinds ${k} comment)
  string(JSON view GET "${dosv_catalogue}" kinds ${k} view)
  list(APPEND dosv_kinds ${ext})
  set(dosv_kind_${ext}_screen ${screen})
  set(dosv_kind_${ext}_mime ${mime})
  set(dosv_kind_${ext}_comment "${comment}")
  set(dosv_kind_${ext}_view ${view})
  string(APPEND catalogue_kinds_cpp
         "    {\"${ext}\", ${screen}, screen_image::${layout}, ${file_bytes}u, \"${mime}\", \"${view}\"},\n")
  set(kind_index_${ext} ${k})
  # The layout's numbers as the catalogue gives them (for the scripts) are the format's own.
  string(APPEND catalogue_checks_cpp
         "static_assert(screen_image::${layout}.row_bytes == ${row_bytes} && screen_image::${layout}.gap_bytes == ${gap_bytes} &&\n"
         "              (screen_image::${layout}.gap_bytes ? screen_image::${layout}.palette_offset() + 32 : 7 + screen_image::${layout}.pixel_area_bytes()) == ${file_bytes});\n")
endforeach()

string(JSON program_count LENGTH "${dosv_catalogue}" programs)
math(EXPR last "${program_count} - 1")
foreach(p RANGE ${last})
  string(JSON name GET "${dosv_catalogue}" programs ${p} name)
  string(JSON header GET "${dosv_catalogue}" programs ${p} header)
  string(JSON routine GET "${dosv_catalogue}" programs ${p} routine)
  string(JSON man GET "${dosv_catalogue}" programs ${p} man)
  list(APPEND dosv_programs ${name})
  string(JSON source_count LENGTH "${dosv_catalogue}" programs ${p} sources)
  math(EXPR last_source "${source_count} - 1")
  foreach(s RANGE ${last_source})
    string(JSON source GET "${dosv_catalogue}" programs ${p} sources ${s})
    list(APPEND dosv_program_sources ${source})
  endforeach()
  set(dosv_program_${name} ${header} ${routine})
  set(dosv_program_${name}_man ${man})
  string(APPEND catalogue_headers_cpp "#include \"${header}\"\n")
  string(APPEND catalogue_programs_cpp "    {\"${name}\", ${routine}},\n")
  string(JSON views ERROR_VARIABLE no_views GET "${dosv_catalogue}" programs ${p} views)
  if(NOT no_views)
    string(JSON view_count LENGTH "${views}")
    math(EXPR last_view "${view_count} - 1")
    foreach(v RANGE ${last_view})
      string(JSON option GET "${views}" ${v} option)
      string(JSON kind GET "${views}" ${v} kind)
      string(JSON mode GET "${views}" ${v} mode)
      string(JSON draws GET "${views}" ${v} draws)
      string(JSON thins ERROR_VARIABLE no_thins GET "${views}" ${v} thins)
      if(no_thins)
        set(thins "")
      endif()
      string(JSON usage GET "${views}" ${v} usage)
      list(APPEND dosv_views "${name} ${option} ${kind}")
      string(REPLACE "h" "" mode_hex "${mode}")
      string(APPEND catalogue_views_cpp
             "    {\"${name}\", ${routine}, \"${option}\", kinds[${kind_index_${kind}}], 0x${mode_hex}, \"${draws}\", \"${thins}\", \"${usage}\"},\n")
    endforeach()
  endif()
  string(JSON converts ERROR_VARIABLE no_converts GET "${dosv_catalogue}" programs ${p} converts)
  if(NOT no_converts)
    string(JSON kind GET "${converts}" kind)
    string(JSON to GET "${converts}" to)
    string(JSON bits GET "${converts}" bits)
    string(JSON bytes GET "${converts}" bytes)
    list(APPEND dosv_converters "${name} ${kind} ${to}")
    string(APPEND catalogue_converters_cpp
           "    {\"${name}\", ${routine}, kinds[${kind_index_${kind}}], \"${to}\", ${bits}, ${bytes}u},\n")
  endif()
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/cmake/catalogue.h.in ${PROJECT_BINARY_DIR}/generated/catalogue.h @ONLY)
