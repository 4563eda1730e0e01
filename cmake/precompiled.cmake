# Precompiled headers: the Qt and standard headers nearly every source
# includes are parsed once a build instead of once a source. Three headers,
# for the three kinds of target (their compile definitions differ, and a
# precompiled header serves only sources compiled as it was):
#   cmake/pch/core.h     targets on Qt Core (Network, SerialPort, Sql, Gui
#                        beside it), the libraries of the core, kqctl, kq-sim
#   cmake/pch/widgets.h  targets on Qt Widgets: the windows and the programs
#                        that show them
#   cmake/pch/tests.h    the test programs (and their support library)
# Each is compiled once, by its host target, and reused by the others.
#
# ZZ_PCH=OFF compiles without them. They are on by default with gcc, and off
# when a compiler launcher (ccache) is set, which caches the compiles instead.
if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(zz_pch_default OFF)
else()
    set(zz_pch_default ON)
endif()
option(ZZ_PCH "Precompile the Qt headers (gcc)" ${zz_pch_default})

# Whether `target` links `library`, directly or through the project's
# libraries; the answer in `out`.
function(zz_links_to target library out)
    get_property(known GLOBAL PROPERTY "zz_links_${target}_${library}" SET)
    if(known)
        get_property(answer GLOBAL PROPERTY "zz_links_${target}_${library}")
        set(${out} ${answer} PARENT_SCOPE)
        return()
    endif()
    set(answer OFF)
    get_target_property(type ${target} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
            list(APPEND links ${direct})
        endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
        list(APPEND links ${interface})
    endif()
    foreach(l IN LISTS links)
        if(l STREQUAL library)
            set(answer ON)
            break()
        endif()
        if(TARGET ${l} AND NOT l MATCHES "^Qt6::")
            zz_links_to(${l} ${library} sub)
            if(sub)
                set(answer ON)
                break()
            endif()
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY "zz_links_${target}_${library}" ${answer})
    set(${out} ${answer} PARENT_SCOPE)
endfunction()

# Every library and program defined in `dir` and below, in `out`.
function(zz_targets_below dir out)
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        zz_targets_below(${sub} below)
        list(APPEND here ${below})
    endforeach()
    set(${out} ${here} PARENT_SCOPE)
endfunction()

if(ZZ_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(pch ${PROJECT_SOURCE_DIR}/cmake/pch)
    add_library(zz_pch_core STATIC ${pch}/empty.cpp)
    target_link_libraries(zz_pch_core PRIVATE Qt6::Core)
    target_precompile_headers(zz_pch_core PRIVATE ${pch}/core.h)
    add_library(zz_pch_widgets STATIC ${pch}/empty.cpp)
    target_link_libraries(zz_pch_widgets PRIVATE Qt6::Widgets)
    target_precompile_headers(zz_pch_widgets PRIVATE ${pch}/widgets.h)
    set(tests_host)
    if(TARGET testsupport)
        set(tests_host testsupport)
        target_precompile_headers(testsupport PRIVATE ${pch}/tests.h)
    endif()

    zz_targets_below(${PROJECT_SOURCE_DIR} targets)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$"
           OR t MATCHES "^zz_pch_" OR t STREQUAL "${tests_host}")
            continue()
        endif()
        zz_links_to(${t} Qt6::Test test)
        zz_links_to(${t} Qt6::Widgets widgets)
        if(test AND tests_host)
            target_precompile_headers(${t} REUSE_FROM ${tests_host})
        elseif(widgets)
            target_precompile_headers(${t} REUSE_FROM zz_pch_widgets)
        else()
            target_precompile_headers(${t} REUSE_FROM zz_pch_core)
        endif()
    endforeach()
endif()
