# ccache shares its hits between checkouts in different folders (a CI clone reuses what the work tree
# built): paths under the checkout are hashed relative to it, the working folder is not hashed, and
# debug information names source files relative to the checkout.
get_filename_component(ZYN_CHECKOUT_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_program(CCACHE_PROGRAM ccache)
find_program(ENV_PROGRAM env)
if(CCACHE_PROGRAM AND ENV_PROGRAM)
  set(ZYN_CCACHE_LAUNCHER ${ENV_PROGRAM} CCACHE_BASEDIR=${ZYN_CHECKOUT_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZYN_CCACHE_LAUNCHER})
  set(CMAKE_C_COMPILER_LAUNCHER ${ZYN_CCACHE_LAUNCHER})
endif()
add_compile_options(-fdebug-prefix-map=${ZYN_CHECKOUT_DIR}=.)
