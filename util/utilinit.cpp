// Start-up records of the utility library's modules.
