// No scenario: the page only reports its load.
