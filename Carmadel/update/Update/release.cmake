# The signature checker goes into every install folder; the release archive is
# that folder signed. `cmake --build . --target release-archive` with
# -DCARMADEL_RELEASE_KEY=… (the maker's private key, kept outside the
# repository) writes build/release/Carmadel-Linux-X.Y.Z.tar.xz.
install(TARGETS carmadel-codesign RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CARMADEL_RELEASE_KEY "" CACHE FILEPATH "PEM private key that signs releases (kept outside the repository)")
set(release_dir ${CMAKE_BINARY_DIR}/release)
add_custom_target(release-archive
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${release_dir}/tree
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${release_dir}/tree --strip
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-release
        --tree ${release_dir}/tree --version ${CARMADEL_VERSION} --key ${CARMADEL_RELEASE_KEY}
        --signer $<TARGET_FILE:carmadel-sign> --out ${release_dir}
        --identifier ${CARMADEL_BUNDLE_ID} --team ${CARMADEL_TEAM_ID}
    DEPENDS carmadel carmadel-codesign carmadel-sign
    VERBATIM)
