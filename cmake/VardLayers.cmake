# Layers of the add-in as build targets.
#
# Every layer is an OBJECT library over the sources of its own folder. Only
# that folder is on its public include path, and it names the layers it uses:
# a header of a layer that is not named is not found, so a dependency that
# reaches sideways or up is a build error. The layers are OBJECT libraries
# (not plain static archives) because the add-in's classes register themselves
# from static objects nothing references; an archive would drop them.
#
#   vard_layer(<target> DIR <folder> [USES <layer>...] [LIBS <library>...])
#
# The objects of every layer are collected in VARD_ADDIN_LAYERS, in the order
# declared, for the add-in library, the unit tests and the benchmarks.
define_property(GLOBAL PROPERTY VARD_ADDIN_LAYERS
  BRIEF_DOCS "the add-in's layer targets" FULL_DOCS "the add-in's layer targets")

function(vard_layer name)
  cmake_parse_arguments(L "INTERFACE" "DIR" "USES;LIBS;SOURCES" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${L_DIR})
  if(L_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    target_link_libraries(${name} INTERFACE ${L_USES} ${L_LIBS})
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} OBJECT ${sources} ${L_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty_layer.cpp)
  target_include_directories(${name} PUBLIC ${dir})
  target_link_libraries(${name} PUBLIC ${L_USES} ${L_LIBS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY VARD_ADDIN_LAYERS ${name})
endfunction()

# The objects of every layer, for a target that links the whole add-in.
function(vard_link_all_layers target)
  get_property(layers GLOBAL PROPERTY VARD_ADDIN_LAYERS)
  foreach(layer ${layers})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${layer}>)
    target_link_libraries(${target} PRIVATE ${layer})
  endforeach()
endfunction()
