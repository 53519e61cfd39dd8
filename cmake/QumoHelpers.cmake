# Shared build helpers.

# qumo_require_private_headers(<target> <header> <package>): stops the configuration, naming
# <package>, unless one of <target>'s include directories holds <header> (for example
# private/qquickitem_p.h of Qt6::QuickPrivate). A target of Qt's private classes can be defined
# while its headers are not installed; without this the build would end in CMake's own error
# about a missing include directory.
function(qumo_require_private_headers target header package)
    if(TARGET ${target})
        get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
        foreach(dir IN LISTS dirs)
            if(EXISTS "${dir}/${header}")
                return()
            endif()
        endforeach()
    endif()
    message(FATAL_ERROR "${target}: ${header} is not installed. Install Qt's private development files "
                        "(on Debian: ${package}; ./scripts/install-deps.sh installs it).")
endfunction()

# qumo_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [LIBS ...])
# One static library per subsystem folder, so tests link exactly the code they test.
# Headers are included as "<folder>/<file>.h". The library's include root in the build tree
# holds one link, to its own folder, and is its only include directory of the client's own.
# LIBS are linked privately: their include roots reach this library's sources and nothing that
# links this library. PUBLIC_LIBS are the libraries whose headers this library's own headers
# include; their roots travel on to whatever links this library. So a library sees its own
# folder, the folders of what it links, and the folders those libraries' headers expose;
# including any other library's header fails to compile (checked by the include_fence test).
function(qumo_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(include_root ${CMAKE_BINARY_DIR}/include/${name})
    file(MAKE_DIRECTORY ${include_root})
    # Made again when it points elsewhere (a build directory copied from another checkout).
    set(link ${include_root}/${folder})
    if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} link_target)
        if(NOT link_target STREQUAL CMAKE_CURRENT_SOURCE_DIR)
            file(REMOVE ${link})
        endif()
    endif()
    if(NOT IS_SYMLINK ${link})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
    endif()
    target_include_directories(${name} PUBLIC ${include_root})
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
    # name|folder|public libs|private libs, one line per library, for the include fence check.
    string(REPLACE ";" "," public_libs "${ARG_PUBLIC_LIBS}")
    string(REPLACE ";" "," private_libs "${ARG_LIBS}")
    set_property(GLOBAL APPEND PROPERTY QUMO_LIBRARY_LINKS "${name}|${folder}|${public_libs}|${private_libs}")
endfunction()

# qumo_write_library_links(<file>): the link sets that qumo_add_library recorded.
function(qumo_write_library_links file)
    get_property(links GLOBAL PROPERTY QUMO_LIBRARY_LINKS)
    list(JOIN links "\n" text)
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n" @ONLY)
endfunction()

# Tests that start the engine: the client probes its mixed and Clash API ports free and the
# engine binds them a moment later, so two such tests at once could take each other's ports.
# RESOURCE_LOCK keeps them apart within one ctest run; the command prefix holds a lock file
# for the test's whole run, which keeps them apart across runs (other build trees, a second
# ctest) on the same machine.
find_program(QUMO_FLOCK NAMES flock REQUIRED)
set(QUMO_ENGINE_PORTS_LOCKED ${QUMO_FLOCK} /tmp/qumo-engine-ports.lock)

# qumo_lock_engine_ports(<test>...): the in-run half of the above, for tests whose command
# starts with QUMO_ENGINE_PORTS_LOCKED.
function(qumo_lock_engine_ports)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK qumo_engine_ports)
endfunction()

# qumo_add_test(<name> SOURCES ... [LIBS ...] [ENV ...] [ENGINE_PORTS])
# A Qt Test executable registered with ctest; every test gets its own profile
# directories from the test support library. ENGINE_PORTS: the test starts the engine.
function(qumo_add_test name)
    cmake_parse_arguments(ARG "ENGINE_PORTS" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE qumo_testsupport Qt6::Test ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(ARG_ENGINE_PORTS)
        add_test(NAME ${name} COMMAND ${QUMO_ENGINE_PORTS_LOCKED} $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUMO_BUILD_DIR=${CMAKE_BINARY_DIR};QUMO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${ARG_ENV}"
        TIMEOUT 300)
    if(ARG_ENGINE_PORTS)
        qumo_lock_engine_ports(${name})
    endif()
endfunction()

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt.
function(qumo_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
