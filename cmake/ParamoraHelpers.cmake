# paramora_add_test(NAME SOURCES src... LIBS lib... [GUI])
# One GoogleTest executable, built outside the staged program folder and
# registered with CTest case by case. The shared test mains put PARAMORA_STAGE
# and PARAMORA_SOURCE into the environment (for the test and the programs it
# starts); GUI tests get a QApplication on the offscreen platform.
function(paramora_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE paramora_test_support_gui ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE paramora_test_support ${ARG_LIBS})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
endfunction()

# paramora_add_library(NAME SOURCES src... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A subsystem folder as one static library, target paramora_NAME with the alias
# paramora::NAME; its headers are reached as "folder/header.h" from the source root.
function(paramora_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(paramora_${name} STATIC ${ARG_SOURCES})
  add_library(paramora::${name} ALIAS paramora_${name})
  target_include_directories(paramora_${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(paramora_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt: one
# program each in tools/, bench/ and fuzz/.
function(paramora_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(child IN LISTS children)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
