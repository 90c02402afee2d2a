fprintf (stdout, "STATUS: Reading the data\n");
fprintf (stdout, "LogL: -1234.5\n");
fprintf (stdout, "Progress: 42.5%\n");
fprintf (stdout, "LogL: not a number\n");
fprintf (stdout, "STATUS: Done\n");
