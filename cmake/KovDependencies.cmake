# The Debian packages installed by scripts/install-deps.sh, found once for every folder.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(LAPACK REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs calib3d highgui)
find_package(wxWidgets REQUIRED COMPONENTS gl core base)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
pkg_check_modules(GSL REQUIRED IMPORTED_TARGET gsl)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(MAGICKXX REQUIRED IMPORTED_TARGET Magick++)

find_library(CMINPACK_LIBRARY NAMES cminpack REQUIRED)
find_path(CMINPACK_INCLUDE_DIR cminpack.h PATH_SUFFIXES cminpack-1 REQUIRED)
add_library(kov_cminpack INTERFACE)
target_link_libraries(kov_cminpack INTERFACE ${CMINPACK_LIBRARY})
target_include_directories(kov_cminpack INTERFACE ${CMINPACK_INCLUDE_DIR})

add_library(kov_opencv INTERFACE)
target_link_libraries(kov_opencv INTERFACE ${OpenCV_LIBS})
target_include_directories(kov_opencv INTERFACE ${OpenCV_INCLUDE_DIRS})

add_library(kov_wx INTERFACE)
target_link_libraries(kov_wx INTERFACE ${wxWidgets_LIBRARIES})
target_include_directories(kov_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(kov_wx INTERFACE ${wxWidgets_DEFINITIONS})

if(KOV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # A real VRML 2.0 reader for the written scenes (view3dscene is the other, run as a program).
  find_package(Coin CONFIG REQUIRED)
endif()
if(KOV_BUILD_BENCH AND NOT KOV_FUZZ)
  find_package(benchmark REQUIRED)
endif()

# OpenGL framework: legacy GL and GLX (compatibility contexts), GLU, GLEW and Xlib.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(GLEW REQUIRED)
find_package(X11 REQUIRED)
