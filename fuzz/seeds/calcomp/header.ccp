&&&&CALCOMP DEVICE CONTROL
JOB 42
^^^^END OF FILE
  !!! !  !$""0!"#  %#8!!$ "4 ) '#