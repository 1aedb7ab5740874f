ID=1
Status=Ready
Rdy=00100