#!/bin/sh
# Compiler launcher of the targets that use a precompiled header: runs the
# compiler cache (the first argument) on the compile command that follows.
# The cache keeps a file that builds or loads a precompiled header only when
# it ignores the header's macros, time stamps and the time macros; a file
# compiled without one (such as the start banner, which prints the time it was
# compiled) keeps the cache's defaults.
cache=$1
shift
case " $* " in
*cmake_pch*) CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
             export CCACHE_SLOPPINESS ;;
esac
exec "$cache" "$@"
