%-12345X@PJL JOB NAME="PART-0815"
@PJL ENTER LANGUAGE=HPGL2
E%-1BBP;IN;PS33600,23760;RO0;IP0,0,33600,23760;SP1;PW0.25;WU0;
PU400,400;PD33200,400,33200,23360,400,23360,400,400;
PU22000,400;PD22000,3400,33200,3400;PU22000,1900;PD33200,1900;
PE<=?|À?vÄ=O[Á?vÄ=e`Ás?Å=K_ÁSJÅ=qVÁqPÅ=gKÁCQÅ=WBÁqMÅ=?|ÀwKÅ=guÀqMÅ=WlÀCQÅ=MaÀqPÅ=sXÀSJÅ=YWÀs?Å=o\À?vÄ=MdÀgoÄ=CiÀCkÄ=ejÀedÄ=WlÀ{ZÄ=KrÀYQÄ=?|ÀWMÄ=sEÁYQÄ=gKÁ{ZÄ=YMÁedÄ={NÁCkÄ=qSÁgoÄ=O[Á?vÄ;
PE<=_SÂoSÆ=orÂoSÆ=ExÂc]Æ=kvÂChÆ=QnÂanÆ=GcÂsnÆ=wYÂakÆ=_SÂgiÆ=GMÂakÆ=wCÂsnÆ=mxÁanÆ=SpÁChÆ=ynÁc]Æ=OtÁoSÆ=m{ÁWMÆ=c@ÂsHÆ=EBÂUBÆ=wCÂkxÅ=kIÂIoÅ=_SÂGkÅ=S]ÂIoÅ=GcÂkxÅ=ydÂUBÆ=[fÂsHÆ=QkÂWMÆ=orÂoSÆ;
PE<=?kÃ?vÄ=OJÄ?vÄ=eOÄs?Å=KNÄSJÅ=qEÄqPÅ=gzÃCQÅ=WqÃqMÅ=?kÃwKÅ=gdÃqMÅ=W[ÃCQÅ=MPÃqPÅ=sGÃSJÅ=YFÃs?Å=oKÃ?vÄ=MSÃgoÄ=CXÃCkÄ=eYÃedÄ=W[Ã{ZÄ=KaÃYQÄ=?kÃWMÄ=stÃYQÄ=gzÃ{ZÄ=Y|ÃedÄ={}ÃCkÄ=qBÄgoÄ=OJÄ?vÄ;
PE<=_BÅoSÆ=oaÅoSÆ=EgÅc]Æ=keÅChÆ=Q]ÅanÆ=GRÅsnÆ=wHÅakÆ=_BÅgiÆ=G|ÄakÆ=wrÄsnÆ=mgÄanÆ=S_ÄChÆ=y]Äc]Æ=OcÄoSÆ=mjÄWMÆ=coÄsHÆ=EqÄUBÆ=wrÄkxÅ=kxÄIoÅ=_BÅGkÅ=SLÅIoÅ=GRÅkxÅ=ySÅUBÆ=[UÅsHÆ=QZÅWMÆ=oaÅoSÆ;
PE<=?ZÆ?vÄ=OyÆ?vÄ=e~Æs?Å=K}ÆSJÅ=qtÆqPÅ=giÆCQÅ=W`ÆqMÅ=?ZÆwKÅ=gSÆqMÅ=WJÆCQÅ=M?ÆqPÅ=svÅSJÅ=YuÅs?Å=ozÅ?vÄ=MBÆgoÄ=CGÆCkÄ=eHÆedÄ=WJÆ{ZÄ=KPÆYQÄ=?ZÆWMÄ=scÆYQÄ=giÆ{ZÄ=YkÆedÄ={lÆCkÄ=qqÆgoÄ=OyÆ?vÄ;
PE<=_qÇoSÆ=oPÈoSÆ=EVÈc]Æ=kTÈChÆ=QLÈanÆ=GAÈsnÆ=wwÇakÆ=_qÇgiÆ=GkÇakÆ=waÇsnÆ=mVÇanÆ=SNÇChÆ=yLÇc]Æ=ORÇoSÆ=mYÇWMÆ=c^ÇsHÆ=E`ÇUBÆ=waÇkxÅ=kgÇIoÅ=_qÇGkÅ=S{ÇIoÅ=GAÈkxÅ=yBÈUBÆ=[DÈsHÆ=QIÈWMÆ=oPÈoSÆ;
SP2;PU5000,4000;PM0;PD9000,4000,7000,8000;PM2;FP;EP;
PU12000,4000;RA15000,6000;PU16000,4000;ER2000,3000;
SP3;PU20000,6000;PD24000,6000