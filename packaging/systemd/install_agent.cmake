# Run by `cmake --install` and cpack: writes the agent's service unit with the paths of the
# prefix chosen at install time (the package installs to /usr, a build tree may be configured
# for /usr/local), then installs it and the agent's environment file (file(INSTALL) adds DESTDIR).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(sysconfdir "/etc")
else()
  set(sysconfdir "${CMAKE_INSTALL_PREFIX}/etc")
endif()
set(LANSPOTTER_AGENT_BINDIR "${CMAKE_INSTALL_PREFIX}/${LANSPOTTER_AGENT_BINDIR_RELATIVE}")
set(LANSPOTTER_AGENT_DEFAULTS "${sysconfdir}/default/lanspotter-agent")

# A folder of this run's own: an install and cpack may run at the same time on one build.
string(RANDOM LENGTH 16 run)
set(staging "${LANSPOTTER_AGENT_STAGING}/${run}")
file(READ "${LANSPOTTER_AGENT_SOURCE}/lanspotter-agent.service.in" unit)
string(CONFIGURE "${unit}" unit @ONLY)
file(WRITE "${staging}/lanspotter-agent.service" "${unit}")
file(INSTALL "${staging}/lanspotter-agent.service" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
file(REMOVE_RECURSE "${staging}")
# Readable by root only: it may hold the MQTT broker's password.
file(INSTALL "${LANSPOTTER_AGENT_SOURCE}/lanspotter-agent.default"
     DESTINATION "${sysconfdir}/default" RENAME lanspotter-agent
     PERMISSIONS OWNER_READ OWNER_WRITE)
