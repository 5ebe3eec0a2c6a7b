# Run by CPack after it has installed the project into its staging tree: compresses every
# manual page there (gzip -9n, as Debian's policy asks), so that a page reaches the package
# compressed whatever the install rule that put it there.

file(GLOB_RECURSE pages LIST_DIRECTORIES false
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*")
foreach(page IN LISTS pages)
    if(page MATCHES "\\.gz$" OR IS_SYMLINK "${page}")
        continue()
    endif()
    execute_process(COMMAND gzip -9 -n -f "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
