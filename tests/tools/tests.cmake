# The demo-log tests run the generator as a separate program: build it first.
add_dependencies(tools_test_demo_logs ravelstone-demo-logs)
add_dependencies(tools_test_demo_evtx ravelstone-demo-logs)
