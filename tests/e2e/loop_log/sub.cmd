c command-file lines go to the terminal and the log
