#pragma once

// Times a parameter grid's set-up against a plain table and prints the ratio.
int gridSetup(int rows, int passes);
