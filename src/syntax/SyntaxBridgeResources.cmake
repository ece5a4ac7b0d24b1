# The two script resources of the extended highlighter, in
# <build>/resources/SyntaxResources and <prefix>/share/quorvel/SyntaxResources:
#
#   highlight.min.js  the highlight.js library of the pinned npm package
#                     @highlightjs/cdn-assets followed by the grammar of every
#                     highlighter id below (assembled here, never committed)
#   SyntaxBridge.js   our bridge script, copied from resources/SyntaxResources
#
# Included from src/syntax/CMakeLists.txt it defines the rule; run with
# `cmake -P` it does the assembling (the rule's command).

# The highlighter ids of the extended languages, in the language table's order.
set(QUORVEL_HIGHLIGHTER_IDS
  ada apache applescript arduino asciidoc x86asm autohotkey autoit awk dos
  csharp clojure cmake coffeescript dart delphi diff dockerfile d elixir
  elm erlang fsharp fortran gcode go graphql groovy haskell haxe
  ini java julia kotlin latex lisp llvm lua makefile matlab
  nginx nim nix nsis objectivec ocaml perl php powershell protobuf
  puppet purebasic qml reasonml ruby r sas scala scheme scss
  smalltalk sql stan stylus verilog tcl twig vbnet vbscript vhdl
  vim wasm yaml)

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DHLJS_DIR=... -DOUTPUT=... -P SyntaxBridgeResources.cmake
  set(files ${HLJS_DIR}/highlight.min.js)
  foreach(id IN LISTS QUORVEL_HIGHLIGHTER_IDS)
    list(APPEND files ${HLJS_DIR}/languages/${id}.min.js)
  endforeach()
  set(missing)
  foreach(f IN LISTS files)
    if(NOT EXISTS ${f})
      list(APPEND missing ${f})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " missing_text)
    message(FATAL_ERROR "highlight.js is incomplete; these files are missing:\n  ${missing_text}\n"
      "Install the pinned package with scripts/install-deps (npm ci) and build again.")
  endif()
  # Every piece ends its statement, so one cannot run into the next.
  file(WRITE ${OUTPUT}.tmp "")
  foreach(f IN LISTS files)
    file(READ ${f} content)
    file(APPEND ${OUTPUT}.tmp "${content}\n;\n")
  endforeach()
  file(RENAME ${OUTPUT}.tmp ${OUTPUT})
  return()
endif()

set(QUORVEL_HLJS_DIR ${CMAKE_SOURCE_DIR}/node_modules/@highlightjs/cdn-assets CACHE PATH
  "Folder of the @highlightjs/cdn-assets package (npm ci puts it in node_modules)")
set(QUORVEL_SYNTAX_RESOURCES_DIR ${CMAKE_BINARY_DIR}/resources/SyntaxResources)

list(LENGTH QUORVEL_HIGHLIGHTER_IDS id_count)
set(hljs_inputs ${QUORVEL_HLJS_DIR}/highlight.min.js)
foreach(id IN LISTS QUORVEL_HIGHLIGHTER_IDS)
  list(APPEND hljs_inputs ${QUORVEL_HLJS_DIR}/languages/${id}.min.js)
endforeach()
# Depend on what is there; the command itself fails, naming every missing file.
set(hljs_depends)
foreach(f IN LISTS hljs_inputs)
  if(EXISTS ${f})
    list(APPEND hljs_depends ${f})
  endif()
endforeach()
if(NOT hljs_depends STREQUAL hljs_inputs)
  message(WARNING "highlight.js (${QUORVEL_HLJS_DIR}) is missing or incomplete: "
    "run scripts/install-deps before building")
endif()

add_custom_command(
  OUTPUT ${QUORVEL_SYNTAX_RESOURCES_DIR}/highlight.min.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEL_SYNTAX_RESOURCES_DIR}
  COMMAND ${CMAKE_COMMAND} -DHLJS_DIR=${QUORVEL_HLJS_DIR}
    -DOUTPUT=${QUORVEL_SYNTAX_RESOURCES_DIR}/highlight.min.js
    -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${hljs_depends} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Assembling highlight.min.js with ${id_count} grammars"
  VERBATIM)
add_custom_command(
  OUTPUT ${QUORVEL_SYNTAX_RESOURCES_DIR}/SyntaxBridge.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEL_SYNTAX_RESOURCES_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/SyntaxResources/SyntaxBridge.js
    ${QUORVEL_SYNTAX_RESOURCES_DIR}/SyntaxBridge.js
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/SyntaxResources/SyntaxBridge.js
  VERBATIM)
add_custom_target(quorvel_syntax_resources ALL DEPENDS
  ${QUORVEL_SYNTAX_RESOURCES_DIR}/highlight.min.js ${QUORVEL_SYNTAX_RESOURCES_DIR}/SyntaxBridge.js)
add_dependencies(quorvel_syntax quorvel_syntax_resources)

# The build tree's resources, for tests and for running from the build tree.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SyntaxBridge.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  QUORVEL_BUILD_SYNTAX_RESOURCES="${QUORVEL_SYNTAX_RESOURCES_DIR}")

install(FILES ${QUORVEL_SYNTAX_RESOURCES_DIR}/highlight.min.js
  ${QUORVEL_SYNTAX_RESOURCES_DIR}/SyntaxBridge.js
  DESTINATION share/quorvel/SyntaxResources)
