# Third-party libraries behind the engine's platform modules. Game code never sees their headers.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
find_path(RECAST_INCLUDE_DIR recastnavigation/Recast.h REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
find_library(DETOUR_CROWD_LIB DetourCrowd REQUIRED)
add_library(wh_recast INTERFACE)
target_include_directories(wh_recast INTERFACE ${RECAST_INCLUDE_DIR}/recastnavigation)
target_link_libraries(wh_recast INTERFACE ${DETOUR_CROWD_LIB} ${DETOUR_LIB} ${RECAST_LIB})
