# SPDX-License-Identifier: GPL-3.0-or-later
# What scripts/libraries.sh asks of cmake --graphviz: TOLU's libraries and
# programs, without the tests, the benchmarks and the build's own helpers,
# and without the system's libraries (docs/architecture.md names them).
set(GRAPHVIZ_GRAPH_NAME "TOLU")
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS
  "_tests$" "^bench_" "^fuzz_" "^tolu_test_support$" "^tolu_test_temp_dir$" "^tolu_editor_harness$"
  "^tolu_core_internals$" "^host_seam_link$" "^shot_compare$" "^icon_pixels$"
  "^xbench$" "^xfloor$" "^tolu_fuzz")
