# One warnings setting for every target of the project. DODAD_WERROR turns warnings into errors (CI).
option(DODAD_WERROR "Treat compiler warnings as errors" OFF)
option(DODAD_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)

add_library(dodad_warnings INTERFACE)
target_compile_options(dodad_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                -Wold-style-cast -Wcast-align -Wformat=2)
if(DODAD_WERROR)
  target_compile_options(dodad_warnings INTERFACE -Werror)
endif()

if(DODAD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
