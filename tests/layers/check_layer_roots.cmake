# Preprocesses one-line sources against the include roots the targets get (build/layers/<root>/), and
# checks that each include a layer may make is found and each include across a layer is refused
# because the header is not found there. Run by ctest: cmake -DCXX=... -DLAYERS=... -DWORK=... -P
foreach(var CXX LAYERS WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layer_roots: ${var} is not set")
  endif()
endforeach()

# root | header | whether the root's targets may include it
set(cases
  "plugin|plugin/shell/run_sequence.h|yes"
  "plugin|host/api/services.h|yes"
  "plugin|host/session/host_session.h|no"
  "plugin|host/scene/scene.h|no"
  "plugin|io/object_file.h|no"
  "io|io/object_file.h|yes"
  "io|host/scene/scene.h|yes"
  "io|host/api/types.h|no"
  "io|host/session/host_session.h|no"
  "io|plugin/shell/run_sequence.h|no"
  "runtime|host/runtime/worker_behind.h|yes"
  "runtime|host/scene/scene.h|no"
  "scene|host/runtime/ordered_blocks.h|yes"
  "io|host/runtime/worker_behind.h|yes"
  "plugin|host/runtime/helper_threads.h|no"
  "scene|host/scene/scene.h|yes"
  "scene|io/object_file.h|no"
  "host_services|host/services/xpanel.h|yes"
  "host_services|host/edit/mesh_edit.h|no"
  "host_services|host/session/session_impl.h|no"
  "host_edit|host/edit/mesh_edit.h|yes"
  "host_edit|host/session/session_impl.h|no"
  "host_edit|host/loader/plugin_module.h|no"
  "host_loader|host/loader/plugin_module.h|yes"
  "host_loader|host/session/host_session.h|no"
  "host_session|host/session/session_impl.h|yes"
  "host_session|io/object_file.h|no"
  "host_session|plugin/shell/run_sequence.h|no"
  "cli|host/session/host_session.h|yes"
  "cli|io/object_file.h|yes"
  "cli|plugin/shell/run_sequence.h|no")

file(MAKE_DIRECTORY ${WORK})
set(failures "")
set(n 0)
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 root)
  list(GET fields 1 header)
  list(GET fields 2 allowed)
  math(EXPR n "${n} + 1")
  set(source ${WORK}/probe_${n}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++17 -E -o /dev/null -I${LAYERS}/${root} ${source}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${header}: No such file" missing)
  if(allowed STREQUAL "yes" AND NOT status EQUAL 0)
    string(APPEND failures "  ${root} should reach ${header}, but:\n${out}\n")
  elseif(allowed STREQUAL "no" AND (status EQUAL 0 OR missing EQUAL -1))
    string(APPEND failures "  ${root} should not reach ${header} (status ${status}):\n${out}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "include roots do not keep the layers apart:\n${failures}")
endif()
message(STATUS "${n} includes checked against the layers' include roots")
