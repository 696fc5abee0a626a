# The site's lists of its own files: the page's modules, each asked for with the page (index.html's
# modulepreload links, in place of its line "<!-- the page's modules -->") rather than one import
# after another; and the service worker (sw.js from sw.js.in), the files to keep and their version, a
# digest of their contents.
#   cmake -DSITE=DIR -DTEMPLATE=sw.js.in -P offline.cmake
file(GLOB modules RELATIVE ${SITE} ${SITE}/page/*.js)
list(TRANSFORM modules REPLACE "(.+)" "<link rel=\"modulepreload\" href=\"\\1\">")
list(JOIN modules "\n" modules)
file(READ ${SITE}/index.html page)
string(REPLACE "<!-- the page's modules -->" "${modules}" page "${page}")
file(WRITE ${SITE}/index.html "${page}")

file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(digests "")
set(SITE_FILES "\"./\"")
foreach(f IN LISTS files)
  file(SHA256 ${SITE}/${f} digest)
  string(APPEND digests "${f} ${digest}\n")
  string(APPEND SITE_FILES ",\n  \"${f}\"")
endforeach()
string(SHA256 SITE_VERSION "${digests}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
