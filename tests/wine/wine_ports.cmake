# The serial and parallel ports of the build's wine prefix: every COM and LPT name must lead
# into the build's port folder, never to a device of the machine.
#
# Wine maps a port name through the prefix's dosdevices folder: dosdevices/com3 is a symbolic
# link to the Unix file that COM3 opens. At the start of each wine session it makes those links
# anew: first for the names the registry key HKLM\Software\Wine\Ports holds (COM1 to COM255 and
# LPT1 to LPT255; it takes no higher number from there), then, in the names left over, from the
# lowest up, for the devices it finds on the machine (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*,
# /dev/lp*). So the prefix is safe when the key maps all of COM1 to COM255 and LPT1 to LPT255
# into the port folder, and com256 and lpt256 are empty folders, which wine cannot replace by a
# link.
#
# incjoin_wine_port_problems() checks this without opening anything: it reads links and the
# registry file only. cmake/wine.cmake runs it once the prefix is made; as a script it is a test:
#
#   cmake -DPREFIX=<wine prefix> -DPORTS=<port folder> -P wine_ports.cmake
#     fails, naming each name that could reach the machine, when there is one;
#   cmake -DSELF_TEST=<scratch folder> -P wine_ports.cmake
#     checks the check on prefixes made up in the scratch folder, with links to the machine's
#     device names that are never followed.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# The highest port number wine takes from the registry, and the one above it, where wine puts
# a device of the machine when all the others are taken.
set(INCJOIN_WINE_REGISTRY_PORTS 255)
set(INCJOIN_WINE_LAST_PORT 256)

# Whether `path` (a link's text or a registry value, relative to the dosdevices folder as wine
# takes it) lies inside `ports`; sets `out` to TRUE or FALSE.
function(incjoin_inside_port_folder path dosdevices ports out)
  cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${dosdevices} NORMALIZE OUTPUT_VARIABLE resolved)
  cmake_path(SET folder NORMALIZE "${ports}/")
  string(LENGTH "${folder}" length)
  string(SUBSTRING "${resolved}" 0 ${length} start)
  if(start STREQUAL folder AND NOT resolved STREQUAL folder)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The problems of the dosdevices folder: a port name that is a link out of the port folder, or
# anything at a port name but such a link or an empty folder.
function(incjoin_dosdevices_problems prefix ports out)
  set(problems)
  set(dosdevices ${prefix}/dosdevices)
  file(GLOB names LIST_DIRECTORIES true RELATIVE ${dosdevices} ${dosdevices}/*)
  foreach(name IN LISTS names)
    string(TOLOWER "${name}" lower)
    if(NOT lower MATCHES "^(com|lpt)[0-9]+$")
      continue()
    endif()
    if(IS_SYMLINK ${dosdevices}/${name})
      file(READ_SYMLINK ${dosdevices}/${name} target)
      incjoin_inside_port_folder("${target}" ${dosdevices} ${ports} inside)
      if(NOT inside)
        list(APPEND problems "dosdevices/${name} leads to ${target}")
      endif()
    elseif(IS_DIRECTORY ${dosdevices}/${name})
      file(GLOB held LIST_DIRECTORIES true ${dosdevices}/${name}/*)
      if(held)
        list(APPEND problems "dosdevices/${name} is a folder that is not empty")
      endif()
    else()
      list(APPEND problems "dosdevices/${name} is neither a link nor a folder")
    endif()
  endforeach()
  # Wine took every name of the registry key (a name it did not take is one it may give a device
  # of the machine).
  foreach(kind com lpt)
    foreach(number RANGE 1 ${INCJOIN_WINE_REGISTRY_PORTS})
      set(name ${dosdevices}/${kind}${number})
      if(NOT EXISTS ${name} AND NOT IS_SYMLINK ${name})
        list(APPEND problems "dosdevices/${kind}${number} is missing: wine did not map it")
      endif()
    endforeach()
  endforeach()
  foreach(name com${INCJOIN_WINE_LAST_PORT} lpt${INCJOIN_WINE_LAST_PORT})
    if(NOT IS_DIRECTORY ${dosdevices}/${name} OR IS_SYMLINK ${dosdevices}/${name})
      list(APPEND problems "dosdevices/${name} is no folder: wine may link it to a device")
    endif()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

# The problems of the registry key, as the prefix's system.reg holds it: a port name missing
# from it, or one whose value leads out of the port folder.
function(incjoin_registry_problems prefix ports out)
  set(problems)
  set(registry ${prefix}/system.reg)
  if(NOT EXISTS ${registry})
    set(${out} "no registry file ${registry}" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${registry} lines)
  set(in_key FALSE)
  set(named)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\[")
      string(TOLOWER "${line}" lower)
      if(lower MATCHES "^\\[software\\\\\\\\wine\\\\\\\\ports\\]")
        set(in_key TRUE)
      else()
        set(in_key FALSE)
      endif()
    elseif(in_key AND line MATCHES "^\"([^\"]*)\"=\"(.*)\"$")
      string(TOUPPER "${CMAKE_MATCH_1}" name)
      set(value "${CMAKE_MATCH_2}")
      if(NOT name MATCHES "^(COM|LPT)[0-9]+$")
        continue()
      endif()
      list(APPEND named ${name})
      incjoin_inside_port_folder("${value}" ${prefix}/dosdevices ${ports} inside)
      if(NOT inside)
        list(APPEND problems "the registry maps ${name} onto ${value}")
      endif()
    endif()
  endforeach()
  foreach(kind COM LPT)
    foreach(number RANGE 1 ${INCJOIN_WINE_REGISTRY_PORTS})
      if(NOT "${kind}${number}" IN_LIST named)
        list(APPEND problems "the registry does not map ${kind}${number}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

# Sets `out` to the list of ways the prefix could lead a COM or LPT name to the machine's own
# devices (empty when there is none).
function(incjoin_wine_port_problems prefix ports out)
  cmake_path(ABSOLUTE_PATH prefix NORMALIZE)
  cmake_path(ABSOLUTE_PATH ports NORMALIZE)
  incjoin_dosdevices_problems(${prefix} ${ports} links)
  incjoin_registry_problems(${prefix} ${ports} registry)
  set(${out} ${links} ${registry} PARENT_SCOPE)
endfunction()

# A made-up prefix in `folder`: the registry key with `values` (NAME=VALUE), beside a key of
# another name whose value is no port; the dosdevices entries of `links` (name=target: a link,
# never followed; name=<file>, name=<folder> for an empty file or a folder that holds one;
# name=<none> for nothing); and the folders com256 and lpt256, less the one named `unblocked`.
function(incjoin_fake_prefix folder values links unblocked)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder}/dosdevices ${folder}/wine-ports)
  set(registry "WINE REGISTRY Version 2\n\n[Software\\\\Wine\\\\Ports] 1700000000\n")
  foreach(value IN LISTS values)
    string(REPLACE "=" ";" parts "${value}")
    list(GET parts 0 name)
    list(GET parts 1 text)
    string(APPEND registry "\"${name}\"=\"${text}\"\n")
  endforeach()
  string(APPEND registry "\n[Software\\\\Wine\\\\Other] 1700000000\n\"COM3\"=\"/dev/ttyS0\"\n")
  file(WRITE ${folder}/system.reg "${registry}")
  foreach(link IN LISTS links)
    string(REPLACE "=" ";" parts "${link}")
    list(GET parts 0 name)
    list(GET parts 1 target)
    if(target STREQUAL "<file>")
      file(WRITE ${folder}/dosdevices/${name} "")
    elseif(target STREQUAL "<folder>")
      file(WRITE ${folder}/dosdevices/${name}/held "")
    elseif(target STREQUAL "<none>")
      continue()
    else()
      file(CREATE_LINK ${target} ${folder}/dosdevices/${name} SYMBOLIC)
    endif()
  endforeach()
  foreach(name com256 lpt256)
    if(NOT name STREQUAL unblocked)
      file(MAKE_DIRECTORY ${folder}/dosdevices/${name})
    endif()
  endforeach()
endfunction()

# The check on made-up prefixes: a safe one passes, and each way to reach the machine is found.
function(incjoin_port_check_self_test scratch)
  set(values)
  set(links)
  foreach(kind COM LPT)
    foreach(number RANGE 1 ${INCJOIN_WINE_REGISTRY_PORTS})
      string(TOLOWER ${kind}${number} name)
      list(APPEND values "${kind}${number}=../wine-ports/${name}")
    endforeach()
  endforeach()
  foreach(kind com lpt)
    foreach(number RANGE 1 ${INCJOIN_WINE_REGISTRY_PORTS})
      list(APPEND links "${kind}${number}=../wine-ports/${kind}${number}")
    endforeach()
  endforeach()
  # Each case: what it is, the registry value it sets or takes away (NAME=), the dosdevices
  # entry it sets, which of com256 and lpt256 is left without its folder, and the words of the
  # one problem it must raise ("-": a change or a problem it does not have).
  set(cases
    "safe|-|-|-|-"
    "serial link|-|com3=/dev/ttyS0|-|dosdevices/com3 leads to /dev/ttyS0"
    "USB serial link|-|com40=/dev/ttyUSB0|-|dosdevices/com40 leads to /dev/ttyUSB0"
    "modem link|-|com7=/dev/ttyACM0|-|dosdevices/com7 leads to /dev/ttyACM0"
    "printer link|-|lpt2=/dev/lp0|-|dosdevices/lpt2 leads to /dev/lp0"
    "USB printer link|-|lpt10=/dev/usb/lp0|-|dosdevices/lpt10 leads to /dev/usb/lp0"
    "link past the folder|-|com9=../wine-ports/../com9|-|dosdevices/com9 leads to"
    "link to the folder itself|-|com8=../wine-ports|-|dosdevices/com8 leads to"
    "link to the folder itself, with a slash|-|com6=../wine-ports/|-|dosdevices/com6 leads to"
    "no folder at com256|-|-|com256|dosdevices/com256 is no folder"
    "no folder at lpt256|-|-|lpt256|dosdevices/lpt256 is no folder"
    "a link at lpt256|-|lpt256=../wine-ports/lpt256|lpt256|dosdevices/lpt256 is no folder"
    "a file at com12|-|com12=<file>|-|dosdevices/com12 is neither"
    "a folder at com13 that holds a name|-|com13=<folder>|-|dosdevices/com13 is a folder that"
    "a name wine did not map|-|com77=<none>|-|dosdevices/com77 is missing"
    "registry value to a device|COM5=/dev/ttyS1|-|-|the registry maps COM5 onto /dev/ttyS1"
    "registry value missing|LPT200=|-|-|does not map LPT200")
  set(failed)
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 what)
    list(GET fields 1 value)
    list(GET fields 2 link)
    list(GET fields 3 unblocked)
    list(GET fields 4 expected)
    set(case_values ${values})
    set(case_links ${links})
    if(NOT value STREQUAL "-")
      string(REGEX REPLACE "=.*" "" name "${value}")
      list(FILTER case_values EXCLUDE REGEX "^${name}=")
      if(NOT value MATCHES "=$")
        list(APPEND case_values "${value}")
      endif()
    endif()
    if(NOT link STREQUAL "-")
      string(REGEX REPLACE "=.*" "" name "${link}")
      list(FILTER case_links EXCLUDE REGEX "^${name}=")
      list(APPEND case_links "${link}")
    endif()
    set(folder ${scratch}/prefix)
    incjoin_fake_prefix(${folder} "${case_values}" "${case_links}" ${unblocked})
    incjoin_wine_port_problems(${folder} ${folder}/wine-ports problems)
    if(expected STREQUAL "-")
      if(problems)
        list(APPEND failed "${what}: found '${problems}' in a safe prefix")
      endif()
    else()
      list(LENGTH problems count)
      string(FIND "${problems}" "${expected}" at)
      if(NOT count EQUAL 1 OR at EQUAL -1)
        list(APPEND failed "${what}: expected one problem, '${expected}'; found '${problems}'")
      endif()
    endif()
  endforeach()
  file(REMOVE_RECURSE ${scratch}/prefix)
  if(failed)
    string(REPLACE ";" "\n" failed "${failed}")
    message(FATAL_ERROR "The port check is wrong:\n${failed}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(SELF_TEST)
    incjoin_port_check_self_test(${SELF_TEST})
  else()
    incjoin_wine_port_problems(${PREFIX} ${PORTS} problems)
    if(problems)
      # A wine session that starts meanwhile makes its links anew, each gone for a moment: a
      # problem is one that is still there a little later.
      execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 2)
      incjoin_wine_port_problems(${PREFIX} ${PORTS} problems)
    endif()
    if(problems)
      string(REPLACE ";" "\n  " problems "${problems}")
      message(FATAL_ERROR "The wine prefix ${PREFIX} may reach the machine's ports:\n  ${problems}")
    endif()
  endif()
endif()
