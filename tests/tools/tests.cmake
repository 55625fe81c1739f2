# The demo-log test runs the generator as a separate program: build it first.
add_dependencies(tools_test_demo_logs ravelstone-demo-logs)
