# The window-on-store test writes its store with the demo generator: build it first.
add_dependencies(app_test_window_on_store ravelstone-demo-logs)
# The command-line test runs ravelstone-search against a generated store: build both first.
add_dependencies(app_test_search_cli ravelstone-search ravelstone-demo-logs)
# The refusal test runs the program built without any event-log platform.
add_dependencies(app_test_refusal ravelstone-without-platform)
