# Run by CPack after it has installed the project into its staging tree: compresses every
# manual page there (gzip -9n, as Debian's policy asks), so that a page reaches the package
# compressed whatever the install rule that put it there. A page that is a symbolic link
# becomes a link to the compressed target.

file(GLOB_RECURSE pages LIST_DIRECTORIES false
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*")
foreach(page IN LISTS pages)
    if(page MATCHES "\\.gz$")
        continue()
    endif()
    if(IS_SYMLINK "${page}")
        file(READ_SYMLINK "${page}" target)
        if(NOT target MATCHES "\\.gz$")
            string(APPEND target ".gz")
        endif()
        file(REMOVE "${page}")
        file(CREATE_LINK "${target}" "${page}.gz" SYMBOLIC)
    else()
        execute_process(COMMAND gzip -9 -n -f "${page}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
