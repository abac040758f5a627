"\a\b\f\n\r\t\v\x41\065\0\255\z   
  after\
"